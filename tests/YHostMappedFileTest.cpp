// The mapped file that yhost's summary reads: a file cut short under it reads as zeros past its
// new end, and says so, where the process would have ended with SIGBUS; a fault elsewhere still
// ends it.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "TempDir.h"
#include "YHostMappedFile.h"

namespace {

const size_t s_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));

struct Descriptor {
    int fd;
    explicit Descriptor(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Descriptor() { close(fd); }
};

} // namespace

TEST(YHostMappedFile, PagesCutFromTheFileReadAsZerosAndFault)
{
    TempDir dir;
    const Descriptor file(dir.write("long", std::string(3 * s_page, 'x')));
    ASSERT_GE(file.fd, 0);
    YHostMappedFile mapped;
    ASSERT_TRUE(mapped.map(file.fd, 3 * s_page));
    const volatile char* data = mapped.data();
    EXPECT_EQ(data[0], 'x');
    EXPECT_EQ(data[3 * s_page], 0); // the page of zeros after the file
    ASSERT_EQ(ftruncate(file.fd, static_cast<off_t>(s_page)), 0);
    EXPECT_EQ(data[s_page - 1], 'x');
    EXPECT_FALSE(mapped.faulted());
    EXPECT_EQ(data[s_page], 0);
    EXPECT_EQ(data[3 * s_page - 1], 0);
    EXPECT_TRUE(mapped.faulted());

    // A mapping made after it starts clean.
    YHostMappedFile again;
    ASSERT_TRUE(again.map(file.fd, s_page));
    EXPECT_EQ(again.data()[0], 'x');
    EXPECT_FALSE(again.faulted());
}

TEST(YHostMappedFileDeathTest, AFaultOutsideTheMappingsStillEndsTheProcess)
{
    TempDir dir;
    const Descriptor file(dir.write("long", std::string(2 * s_page, 'x')));
    ASSERT_GE(file.fd, 0);
    YHostMappedFile mapped;
    ASSERT_TRUE(mapped.map(file.fd, s_page));
    EXPECT_EXIT(
        {
            void* other = mmap(nullptr, 2 * s_page, PROT_READ, MAP_PRIVATE, file.fd, 0);
            if (other == MAP_FAILED || ftruncate(file.fd, 0) != 0)
                _exit(2);
            std::printf("%d\n", static_cast<const volatile char*>(other)[s_page]);
            _exit(0);
        },
        testing::KilledBySignal(SIGBUS), "");
}
