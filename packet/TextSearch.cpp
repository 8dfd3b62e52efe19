// TextSearch: a trie of the values, numbered breadth first, with failure links and dense rows for the shallow states.
#include "packet/TextSearch.h"

#include <algorithm>
#include <deque>

namespace {

// At most this many dense entries (4 bytes each): the rest of the states step through their
// children and failure links.
constexpr std::size_t kDenseEntries = std::size_t{1} << 22;

// The trie as built from the sorted values, before it is numbered breadth first.
struct TrieNode {
    std::uint32_t firstChild = 0;   // 0: none (the root is never a child)
    std::uint32_t nextSibling = 0;  // children are linked in increasing class order
    std::uint32_t lastChild = 0;
    std::uint8_t label = 0;
    bool ends = false;
};

}  // namespace

TextSearch::TextSearch(const std::vector<std::string>& values)
{
    m_empty = values.empty();
    if (m_empty)
        return;
    for (const std::string& value : values) {
        if (value.empty())
            m_matchesAll = true;
        for (const char c : value)
            m_classOf[static_cast<unsigned char>(c)] = 1;
    }
    if (m_matchesAll)
        return;
    const auto used = static_cast<std::size_t>(std::count(std::begin(m_classOf), std::end(m_classOf), 1));
    m_unusedClass = used < 256;
    // Class 0 stands for the bytes no value holds, when there are such bytes.
    m_classes = m_unusedClass ? 1 : 0;
    for (unsigned byte = 0; byte < 256; ++byte)
        if (m_classOf[byte] != 0 || !m_unusedClass)
            m_classOf[byte] = static_cast<std::uint8_t>(m_classes++);

    // Sorted by their class sequences, each value shares its prefix with the one before it, so
    // the trie is built by appending, children in increasing order.
    std::vector<std::string> sorted;
    sorted.reserve(values.size());
    for (const std::string& value : values) {
        std::string classes(value.size(), '\0');
        std::transform(value.begin(), value.end(), classes.begin(),
                       [this](char c) { return static_cast<char>(m_classOf[static_cast<unsigned char>(c)]); });
        sorted.push_back(std::move(classes));
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    std::vector<TrieNode> trie(1);
    std::vector<std::uint32_t> path{0};  // the nodes of the previous value's path, root first
    const std::string* previous = nullptr;
    for (const std::string& value : sorted) {
        std::size_t shared = 0;
        if (previous) {
            const std::size_t limit = std::min(previous->size(), value.size());
            while (shared < limit && (*previous)[shared] == value[shared])
                ++shared;
            shared = std::min(shared, path.size() - 1);
        }
        path.resize(shared + 1);
        // A value that holds a shorter value as its prefix adds nothing: the shorter one matches first.
        bool decided = false;
        for (const std::uint32_t node : path)
            decided = decided || trie[node].ends;
        if (decided)
            continue;
        for (std::size_t i = shared; i < value.size(); ++i) {
            const auto node = static_cast<std::uint32_t>(trie.size());
            trie.push_back({});
            trie[node].label = static_cast<std::uint8_t>(value[i]);
            TrieNode& parent = trie[path.back()];
            if (parent.lastChild == 0)
                parent.firstChild = node;
            else
                trie[parent.lastChild].nextSibling = node;
            trie[path.back()].lastChild = node;
            path.push_back(node);
        }
        trie[path.back()].ends = true;
        previous = &value;
    }

    // Breadth-first numbering: old node ids in the new order.
    std::vector<std::uint32_t> order;
    order.reserve(trie.size());
    order.push_back(0);
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::uint32_t child = trie[order[i]].firstChild; child != 0; child = trie[child].nextSibling)
            order.push_back(child);
    const std::size_t states = order.size();
    m_fail.assign(states, 0);
    m_label.resize(states);
    m_ends.resize(states);
    m_childStart.resize(states + 1);
    std::uint32_t next = 1;
    for (std::size_t s = 0; s < states; ++s) {
        const TrieNode& node = trie[order[s]];
        m_label[s] = node.label;
        m_ends[s] = node.ends ? 1 : 0;
        m_childStart[s] = next;
        for (std::uint32_t child = node.firstChild; child != 0; child = trie[child].nextSibling)
            ++next;
    }
    m_childStart[states] = next;
    trie.clear();
    trie.shrink_to_fit();

    m_denseStates = static_cast<std::uint32_t>(std::min(states, std::max<std::size_t>(1, kDenseEntries / m_classes)));
    m_dense.assign(static_cast<std::size_t>(m_denseStates) * m_classes, 0);
    std::vector<std::uint32_t> depth(states, 0);
    // Failure links and dense rows, breadth first: a state's failure state and its parent are
    // shallower, so they are done before it.
    for (std::uint32_t s = 0; s < states; ++s) {
        for (std::uint32_t child = m_childStart[s]; child < m_childStart[s + 1]; ++child) {
            depth[child] = depth[s] + 1;
            if (s != 0) {
                std::uint32_t f = m_fail[s];
                for (;;) {
                    const std::uint32_t step = Child(f, m_label[child]);
                    if (step != 0 || f == 0) {
                        m_fail[child] = step;
                        break;
                    }
                    f = m_fail[f];
                }
            }
            // A state whose path holds a value, as a suffix or further up, ends one too.
            m_ends[child] = m_ends[child] | m_ends[m_fail[child]] | m_ends[s];
            if (m_ends[child] != 0)
                m_longest = std::max<std::size_t>(m_longest, depth[child]);
        }
        if (s < m_denseStates) {
            std::uint32_t* row = &m_dense[static_cast<std::size_t>(s) * m_classes];
            if (s != 0)
                std::copy_n(&m_dense[static_cast<std::size_t>(m_fail[s]) * m_classes], m_classes, row);
            for (std::uint32_t child = m_childStart[s]; child < m_childStart[s + 1]; ++child)
                row[m_label[child]] = Encode(child);
            // Rows of states that end a value are never read: a walk stops on entering them.
        }
    }
}

std::uint32_t TextSearch::Child(std::uint32_t state, std::uint8_t byteClass) const
{
    const std::uint32_t first = m_childStart[state];
    const std::uint32_t last = m_childStart[state + 1];
    for (std::uint32_t child = first; child < last; ++child) {
        if (m_label[child] == byteClass)
            return child;
        if (m_label[child] > byteClass)
            break;
    }
    return 0;
}

std::uint32_t TextSearch::Encode(std::uint32_t state) const
{
    const std::uint32_t match = m_ends[state] != 0 ? kMatch : 0;
    if (state < m_denseStates)
        return state * m_classes | match;
    return kSparse | state | match;
}

std::uint32_t TextSearch::SparseStep(std::uint32_t state, std::uint8_t byteClass) const
{
    if (byteClass == 0 && m_unusedClass)
        return 0;  // a byte no value holds: no state but the root follows it
    for (;;) {
        if (const std::uint32_t child = Child(state, byteClass); child != 0)
            return Encode(child);
        state = m_fail[state];
        if (state < m_denseStates)
            return m_dense[state * m_classes + byteClass];
    }
}

bool TextSearch::Walk(const unsigned char* text, std::size_t size) const
{
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < size; ++i) {
        state = Step(state, m_classOf[text[i]]);
        if ((state & kMatch) != 0)
            return true;
    }
    return false;
}

bool TextSearch::FindsAny(std::string_view text) const
{
    if (m_matchesAll)
        return true;
    if (m_empty)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // A value ending in part k starts at most m_longest - 1 bytes before it: each part's walk
    // starts that far back. Parts are used when that costs at most a quarter more reading.
    constexpr std::size_t kParts = 4;
    const std::size_t part = size / kParts;
    const std::size_t lead = m_longest - 1;
    if (part < 4 * lead || part < 16)
        return Walk(bytes, size);
    const std::size_t length = part + lead;
    const unsigned char* p0 = bytes;
    const unsigned char* p1 = bytes + part - lead;
    const unsigned char* p2 = bytes + 2 * part - lead;
    const unsigned char* p3 = bytes + 3 * part - lead;
    std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t i = 0; i < length; ++i) {
        s0 = Step(s0, m_classOf[p0[i]]);
        s1 = Step(s1, m_classOf[p1[i]]);
        s2 = Step(s2, m_classOf[p2[i]]);
        s3 = Step(s3, m_classOf[p3[i]]);
        if (((s0 | s1 | s2 | s3) & kMatch) != 0)
            return true;
    }
    // Part 3 ended at 4 * part: what is left holds fewer than four bytes.
    const std::size_t rest = 4 * part - lead;
    return Walk(bytes + rest, size - rest);
}
