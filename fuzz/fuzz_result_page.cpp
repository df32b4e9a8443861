// Cutting a result page of the catalogue site.
#include "app/page_cuts.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The base address is a fixed local address, the empty text, or a text from the input.
    const Text base_url = take_text_or(in, {"https://localhost:47443/", ""});
    const Text page = take_text(in, size);
    const ResultPage result = cut_result_page(page, base_url);
    // A page yields at most one row per byte.
    require(result.rows.size() <= page.view().size());
    // A page that yields no rows must not produce a counter either.
    if (result.rows.empty()) require(!result.counter);
    return 0;
}
