// FilterRuleCache: rule-file parses keyed to their change generations.
#include "packet/FilterRuleCache.h"

// Decides whether a datagram passes the filter, parsing a rule file again only after it has
// changed. Both Apply forms end in the array one, which fetches each file's values through Rule
// just before testing them and so leaves files after a failure alone. Slots 0 to 4 of m_rules
// follow kFieldRuleFiles, and slot 5 holds the text rule.
FilterRuleCache::FilterRuleCache(FileChangeMonitor& monitor)
    : m_monitor(monitor),
      m_rules{CachedParse<RuleValues>(RuleFilePath(kFieldRuleFiles[0])), CachedParse<RuleValues>(RuleFilePath(kFieldRuleFiles[1])),
              CachedParse<RuleValues>(RuleFilePath(kFieldRuleFiles[2])), CachedParse<RuleValues>(RuleFilePath(kFieldRuleFiles[3])),
              CachedParse<RuleValues>(RuleFilePath(kFieldRuleFiles[4])), CachedParse<RuleValues>(RuleFilePath(kTextRuleFile))}
{
    // The initialiser names the five field files by hand, so a sixth entry must stop the build
    // here rather than go unchecked.
    static_assert(std::size(kFieldRuleFiles) == 5);
}

const RuleValues& FilterRuleCache::Rule(std::size_t index)
{
    // The text rule's search is built with each read, so once per change of text.txt.
    return m_rules[index].Get(m_monitor, index == kTextRule ? ReadTextRuleValues : ReadRuleValues);
}

bool FilterRuleCache::Apply(const FilterFields& fields, std::string_view datagram)
{
    return Apply({FieldTexts(fields, 0), FieldTexts(fields, 1), FieldTexts(fields, 2), FieldTexts(fields, 3),
                  FieldTexts(fields, 4)},
                 datagram);
}

bool FilterRuleCache::Apply(const std::array<const std::string*, 5>& fields, std::string_view datagram)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!PassesFieldRule(Rule(i), *fields[i]))
            return false;
    }
    return PassesTextRule(Rule(kTextRule), datagram);
}
