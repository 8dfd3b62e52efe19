// The six rule files of Resource/Filter, each parsed once and reused while it is unchanged on disk.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "packet/CachedParse.h"
#include "packet/FilterRules.h"

class FileChangeMonitor;

class FilterRuleCache {
public:
    explicit FilterRuleCache(FileChangeMonitor& monitor);

    // The same decision as ApplyFilter(fields, datagram), from the cached parses. Files after the
    // first failing field file are not consulted.
    bool Apply(const FilterFields& fields, std::string_view datagram);
    // The same with the five field texts in the order of kFieldRuleFiles, not copied.
    bool Apply(const std::array<const std::string*, 5>& fields, std::string_view datagram);

private:
    static constexpr std::size_t kTextRule = 5;
    const RuleValues& Rule(std::size_t index);

    FileChangeMonitor& m_monitor;
    std::array<CachedParse<RuleValues>, 6> m_rules;  // the five field files, then text.txt
};
