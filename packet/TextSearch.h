// A multi-pattern byte search (Aho-Corasick): does any of many values occur in a text, in one pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TextSearch {
public:
    TextSearch() = default;
    // Builds the automaton of the values, compared byte for byte (case matters). An empty value
    // occurs in every text.
    explicit TextSearch(const std::vector<std::string>& values);

    // True when some value occurs in text. Linear in text's bytes: a long text is read as four
    // interleaved parts, each from the longest value's length before its start, so the four walks
    // overlap in the processor instead of waiting on each other's loads.
    bool FindsAny(std::string_view text) const;

    // The automaton's states (the trie of the values less what a shorter value already decides).
    std::size_t States() const { return m_fail.size(); }

private:
    // A step's result: the offset of a dense state's row, or kSparse and a sparse state's number;
    // kMatch when the state ends a value.
    static constexpr std::uint32_t kMatch = 0x8000'0000U;
    static constexpr std::uint32_t kSparse = 0x4000'0000U;
    static constexpr std::uint32_t kNumber = kSparse - 1;

    // The child of state on a byte of byteClass (0 when there is none).
    std::uint32_t Child(std::uint32_t state, std::uint8_t byteClass) const;
    // The step's result for a state.
    std::uint32_t Encode(std::uint32_t state) const;
    // The next state after a byte of byteClass, from a dense row's offset or a sparse state.
    std::uint32_t Step(std::uint32_t from, std::uint8_t byteClass) const
    {
        if ((from & kSparse) == 0)
            return m_dense[from + byteClass];
        return SparseStep(from & kNumber, byteClass);
    }
    std::uint32_t SparseStep(std::uint32_t state, std::uint8_t byteClass) const;
    // One walk over text from the root.
    bool Walk(const unsigned char* text, std::size_t size) const;

    bool m_matchesAll = false;  // an empty value
    bool m_empty = true;        // no value at all
    // Each byte's class, so the automaton works on a small alphabet: bytes no value holds share
    // class 0 (when there are such bytes).
    std::uint8_t m_classOf[256] = {};
    std::uint32_t m_classes = 1;
    bool m_unusedClass = true;
    // States are numbered breadth first, so the children of a state are consecutive and the
    // shallow states, where a scan spends most of its bytes, come first.
    std::uint32_t m_denseStates = 0;
    // The first m_denseStates states have a full row of step results, one per class: one load per byte.
    std::vector<std::uint32_t> m_dense;
    // Every state: its failure state, the class of the byte that leads to it, whether it ends a
    // value, and where its children start (the children of state s are m_childStart[s] to
    // m_childStart[s + 1] - 1).
    std::vector<std::uint32_t> m_fail;
    std::vector<std::uint8_t> m_label;
    std::vector<std::uint8_t> m_ends;
    std::size_t m_longest = 0;  // the longest value the automaton holds
    std::vector<std::uint32_t> m_childStart;
};
