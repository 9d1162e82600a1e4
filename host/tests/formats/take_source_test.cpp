// A take file's head looked at, then the whole file read from its first
// byte: from a regular file (rewound) and from what cannot be rewound (a
// pipe, read through head_then_rest), whichever way a reader reads.
#include <cstddef>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/formats/take_input.hpp"
#include "host/formats/take_source.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export::head_then_rest;
using take_export::take_source;

// Bytes that show a misplaced or repeated block: no two positions alike
// within 251 bytes.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i % 251);
    return text;
}

// Read one character at a time, as a word scanner does.
std::string by_characters(std::istream& in) {
    std::string out;
    std::streambuf& buffer = *in.rdbuf();
    for (int c = buffer.sgetc(); c != std::char_traits<char>::eof(); c = buffer.snextc())
        out.push_back(static_cast<char>(c));
    return out;
}

// Read in blocks of `block` bytes, as the JSON reader does.
std::string by_blocks(std::istream& in, std::size_t block) {
    std::string out, part(block, '\0');
    while (in.read(part.data(), static_cast<std::streamsize>(block)) || in.gcount() > 0)
        out.append(part, 0, static_cast<std::size_t>(in.gcount()));
    return out;
}

std::size_t const head = 4096;
// Around the head's end, and past one and several of the blocks the rest
// is read in (64 KiB).
std::size_t const sizes[] = {0, 1, head - 1, head, head + 1, (1 << 16) + head + 3, 3 * (1 << 16) + 17};

TEST(HeadThenRest, GivesTheHeadThenTheRestWhateverTheReads) {
    for (std::size_t size : sizes)
        for (std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{1} << 20}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", block " + std::to_string(block));
            std::string const whole = pattern(size);
            std::stringbuf source(whole.substr(std::min(size, head)));
            head_then_rest joined(whole.substr(0, std::min(size, head)), source);
            std::istream in(&joined);
            EXPECT_EQ(block == 0 ? by_characters(in) : by_blocks(in, block), whole);
        }
}

TEST(TakeSource, HeadThenWholeFromARegularFileAndFromAPipe) {
    for (std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::string const whole = pattern(size);
        test_support::scratch_dir dir;
        std::string const file = dir.file("take"), fifo = dir.file("pipe");
        test_support::write_file(file, whole);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        for (bool piped : {false, true}) {
            SCOPED_TRACE(piped ? "pipe" : "file");
            std::thread writer;
            if (piped)
                writer = std::thread([&] { test_support::write_file(fifo, whole); });
            {
                take_source source(piped ? fifo : file, head);
                EXPECT_EQ(source.named_file(), !piped);
                EXPECT_EQ(source.size().has_value(), !piped);
                EXPECT_EQ(std::string(source.head()), whole.substr(0, std::min(size, head)));
                std::vector<unsigned char> const bytes = source.read_all();
                EXPECT_EQ(std::string(bytes.begin(), bytes.end()), whole);
            }
            if (piped)
                writer.join();
        }
    }
}

TEST(TakeSource, RefusesWhatItCannotOpenNamingIt) {
    test_support::scratch_dir dir;
    struct refusal_case {
        std::string path, says;
    };
    refusal_case const cases[] = {
        {dir.path().string(), dir.path().string() + ": is a directory, not a take file"},
        {dir.file("missing"),
         dir.file("missing") + ": cannot be opened for reading: No such file or directory"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            take_source source(c.path, head);
            ADD_FAILURE() << "opened";
        } catch (take_export::input_error const& error) {
            EXPECT_EQ(std::string(error.what()), c.says);
        }
    }
}

} // namespace
