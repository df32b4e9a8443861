#include "platform/files.h"

#include "platform/gbk.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

bool rt_write_file(const Text& path, std::initializer_list<std::span<const std::uint8_t>> parts) {
    if (path.empty()) return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(utf8_of(path).c_str(), "wb"),
                                                         &std::fclose);
    if (!file) return false;
    for (auto part : parts) {
        if (!part.empty() && std::fwrite(part.data(), 1, part.size(), file.get()) != part.size())
            return false;
    }
    return std::fclose(file.release()) == 0;
}

Text rt_run_directory() {
    std::string exe(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size()) return {};
    exe.resize(static_cast<std::size_t>(n));
    // The root directory gives the empty text, so that "/" plus a name is still its path.
    return gbk(std::string_view(exe).substr(0, exe.rfind('/')));
}
