#include "platform/files.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class WriteFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("florvane_files_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    Text path_of(const std::string& name) const { return gbk((dir / name).string()); }

    fs::path dir;
};

TEST_F(WriteFileTest, WritesThePartsInOrderOverAnyOldContent) {
    const Text path = path_of("VNTR_Flash.html");
    std::ofstream(dir / "VNTR_Flash.html") << "an older and much longer content";
    const Bytes head = bytes_of("<html>\r\n"), body{'a', 0, 'b'}, empty;
    EXPECT_TRUE(rt_write_file(path, {head, empty, body}));
    EXPECT_EQ(read(dir / "VNTR_Flash.html"), std::string("<html>\r\na\0b", 11));

    EXPECT_TRUE(rt_write_file(path, {}));
    EXPECT_TRUE(fs::exists(dir / "VNTR_Flash.html"));
    EXPECT_EQ(fs::file_size(dir / "VNTR_Flash.html"), 0u);
}

TEST_F(WriteFileTest, AGbkPathNamesTheFileByItsCharacters) {
    EXPECT_TRUE(rt_write_file(path_of("播放页.html"), {bytes_of("x")}));
    EXPECT_EQ(read(dir / "播放页.html"), "x");
}

TEST_F(WriteFileTest, FailsWhenThePathCannotBeWritten) {
    const Bytes data = bytes_of("x");
    const Text cases[] = {Text(), path_of(""), path_of("missing/dir/file"), path_of(".")};
    for (const Text& path : cases) EXPECT_FALSE(rt_write_file(path, {data})) << path.str();
}

TEST(RunDirectoryTest, IsTheExecutablesDirectoryWhateverTheCurrentDirectory) {
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path old = fs::current_path();
    fs::current_path("/");
    const Text dir = rt_run_directory();
    fs::current_path(old);
    EXPECT_EQ(dir, gbk(exe.parent_path().string()));
    EXPECT_NE(dir.str().back(), '/');
}

}  // namespace
