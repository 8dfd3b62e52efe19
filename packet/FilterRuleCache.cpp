// FilterRuleCache: rule-file parses keyed to their change generations.
#include "FilterRuleCache.h"

FilterRuleCache::FilterRuleCache(FileChangeMonitor& monitor) : m_monitor(monitor)
{
    for (std::size_t i = 0; i < std::size(kFieldRuleFiles); ++i)
        m_paths[i] = RuleFilePath(kFieldRuleFiles[i]);
    m_paths[5] = RuleFilePath(kTextRuleFile);
}

const RuleValues& FilterRuleCache::Rule(std::size_t index)
{
    return m_rules[index].Get(m_monitor, m_paths[index], ReadRuleValues);
}

bool FilterRuleCache::Apply(const FilterFields& fields, std::string_view datagram)
{
    for (std::size_t i = 0; i < std::size(kFieldRuleFiles); ++i) {
        if (!PassesFieldRule(Rule(i), *FieldTexts(fields, i)))
            return false;
    }
    return PassesTextRule(Rule(5), datagram);
}
