/*
 * Reads the language dictionary first, because the catalogue resolves command names while it is
 * built, then passes each problem the build collected to the line sink, so a dictionary notice
 * comes before the skipped modules.
 */
#include "host/cli/catalog_reading.h"

#include "common/dictionary.h"

namespace command_line {

namespace {

// The language dictionary for the command names; English when it cannot be read.
common::Dictionary ReadDictionary(const Options& options, const LineSink& lines) {
    common::Dictionary dictionary;
    // With no dictionary file chosen, nothing is read and the outcome counts as a success, so the
    // names stay in English without a notice.
    const int32_t reading = options.dictionaryFile.empty()
                                ? common::kDictionaryRead
                                : common::ReadDictionaryFile(options.dictionaryFile, dictionary);
    if (reading != common::kDictionaryRead)
        lines("notice: " + common::DescribeDictionaryReading(reading) + "; names stay in English");
    return dictionary;
}

}  // namespace

stand_in::Catalog ReadCatalog(const Options& options, const LineSink& lines) {
    stand_in::Catalog catalog =
        stand_in::BuildCatalog(options.pluginsFolder, ReadDictionary(options, lines));
    for (const stand_in::CatalogProblem& problem : catalog.problems)
        lines("skipped: " + stand_in::DescribeProblem(problem));
    return catalog;
}

}  // namespace command_line
