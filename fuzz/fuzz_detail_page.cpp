// Cutting a detail page of the catalogue site.
#include "app/page_cuts.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Text page(std::string_view(reinterpret_cast<const char*>(data), size));
    const DetailPage detail = cut_detail_page(page);
    require(detail.streams.size() <= page.view().size());
    return 0;
}
