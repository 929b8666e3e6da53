// What each host result an export command can end with means, for the command line's report
// and its --help. Device-library statuses arrive as the low 16 bits of their HRESULTs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace command_line {

struct ResultMeaning {
    int16_t code;
    const char* meaning;
};

const std::vector<ResultMeaning>& ResultCodeTable();

// "a host service the module needs is missing", or "no meaning known for this code".
std::string MeaningOf(int16_t code);

}  // namespace command_line
