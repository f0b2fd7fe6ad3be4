// Runs a fuzz target without libFuzzer: over every file of its seed corpus, then over a bounded
// number of random mutations of them, with a fixed seed so a failure comes back on every run.
//
//   <target>_replay [--runs N] [--seed S] [--max-len L] [--quiet] PATH...
//
// PATH is a file or a folder of files. A broken rule or a sanitizer report writes the input to
// failure-<target>.bin in the working folder before the program ends.
#include "fuzzcheck.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// A sanitizer report ends the program without abort(); its death callback saves the input.
#if defined(__SANITIZE_ADDRESS__)
#define MAROVIK_HAVE_DEATH_CALLBACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested condition because a compiler without __has_feature could not
// parse the call, even behind a defined() check on the same line.
#define MAROVIK_HAVE_DEATH_CALLBACK 1
#endif
#endif
#ifdef MAROVIK_HAVE_DEATH_CALLBACK
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// The input under test, for the failure handlers; they may only make async-signal-safe calls.
const uint8_t *g_current = nullptr;
size_t g_currentSize = 0;
// A fixed array, so the failure handlers can use the path without allocating. main replaces the
// default before the first input runs.
char g_failurePath[512] = "failure.bin";

// Reached from onAbort and, in sanitizer builds, as the death callback. The process may be in a
// broken state by then, so this works with raw descriptors and takes everything it needs from the
// globals that run and main have set.
void writeCurrentInput()
{
    // a report at exit (a leak check) comes when no input is under test
    if (!g_current)
        return;
    const int fd = ::open(g_failurePath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    size_t done = 0;
    // write may accept only part of the data. If 1000 of 4096 bytes go out, the next call starts
    // at offset 1000 and asks for the remaining 3096.
    while (done < g_currentSize) {
        const ssize_t n = ::write(fd, g_current + done, g_currentSize - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    // An array rather than a pointer, so sizeof gives the text length plus its NUL, which the - 1
    // leaves out. The (void)! below discards results that the C library may mark as not to be
    // ignored.
    const char note[] = "replay: the failing input is in ";
    (void)!::write(2, note, sizeof note - 1);
    (void)!::write(2, g_failurePath, std::strlen(g_failurePath));
    (void)!::write(2, "\n", 1);
}

// Saves the input, then lets the process die of the same signal, so the calling script or test
// runner still sees an abort. Without the return to SIG_DFL the raised signal would enter this
// handler again.
void onAbort(int signal)
{
    writeCurrentInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Publishes the input for the failure handlers while the target works on it. The globals only
// borrow the bytes, so the vector must outlive the call; the temporary that main passes from
// mutate does.
void run(const Bytes &input)
{
    g_current = input.data();
    g_currentSize = input.size();
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
    g_currentSize = 0;
}

// Tokens that the parsers of this program react to: separators, line ends, number edges.
const std::vector<std::string> &tokens()
{
    // The NUL entry is built by count, since a std::string made from the literal "\0" would be
    // empty. Insertion goes by iterators, so that byte survives.
    static const std::vector<std::string> list = {"\n",
                                                  "\r",
                                                  "\r\n",
                                                  "\t",
                                                  " ",
                                                  std::string(1, '\0'),
                                                  "[",
                                                  "]",
                                                  ":",
                                                  "=",
                                                  "#",
                                                  "@",
                                                  ";",
                                                  "$",
                                                  ",",
                                                  "::",
                                                  "0x",
                                                  "0b",
                                                  "\x10\x0c",
                                                  "\xff",
                                                  "\xc3\x28",
                                                  "\xe2\x82",
                                                  ":ok",
                                                  ":err",
                                                  "set ",
                                                  "get ",
                                                  "*IDN?",
                                                  "Quorvex,",
                                                  "STEPPER",
                                                  "0x1044C",
                                                  "Mon Aug 26 10:00:00 2024",
                                                  "[V2]",
                                                  "i",
                                                  "f",
                                                  "s",
                                                  "4294967295",
                                                  "4294967296",
                                                  "-2147483648",
                                                  "2147483647",
                                                  "99999999999999999999",
                                                  "1e308",
                                                  "nan",
                                                  "inf",
                                                  "-0",
                                                  "10000",
                                                  "[]",
                                                  "@field=",
                                                  "@register=",
                                                  "@value=",
                                                  "@readonly",
                                                  "@descr=",
                                                  "@AllowSameName=0",
                                                  "@variable=",
                                                  "@min=",
                                                  "@max=",
                                                  "@tr=",
                                                  "@type=",
                                                  "=="};
    return list;
}

// Derives new inputs from the corpus with one random generator. Every draw advances it, so adding,
// removing or reordering a draw changes all later mutations for a given seed, as does a different
// corpus order or length limit.
class Mutator
{
public:
    Mutator(uint64_t seed, size_t maxLen) : m_random(seed), m_maxLen(maxLen) { }

    // Copies one corpus input and applies one to four random edits to the copy; the corpus itself
    // never changes. With an empty corpus it starts from no bytes, and the inserting edits build
    // the input up.
    Bytes mutate(const std::vector<Bytes> &corpus)
    {
        Bytes out = corpus.empty() ? Bytes() : corpus[pick(corpus.size())];
        const int rounds = 1 + int(pick(4));
        for (int i = 0; i < rounds; ++i)
            mutateOnce(out, corpus);
        // The limit is applied after all rounds because token inserts and splices ignore it. With
        // a limit of 4096, a 4090-byte input that gains 10 bytes is cut back from 4100.
        if (out.size() > m_maxLen)
            out.resize(m_maxLen);
        return out;
    }

private:
    // A number from 0 to n - 1. For n == 0 it returns 0 without a draw, which avoids a division by
    // zero but is no valid index, so callers check for empty containers before indexing.
    size_t pick(size_t n) { return n == 0 ? 0 : size_t(m_random() % n); }

    void mutateOnce(Bytes &b, const std::vector<Bytes> &corpus)
    {
        // Draws 0 to 8. Tokens own two of the nine values and so come up twice as often as the
        // other edits; 8 lands in default.
        switch (pick(9)) {
        case 0: // flip one bit
            if (!b.empty())
                b[pick(b.size())] ^= uint8_t(1u << pick(8));
            break;
        case 1: // any byte
            if (!b.empty())
                b[pick(b.size())] = uint8_t(m_random());
            break;
        case 2: // insert a byte
            // The + 1 makes the end a possible place too, which also lets this edit work on an
            // empty input.
            b.insert(b.begin() + long(pick(b.size() + 1)), uint8_t(m_random()));
            break;
        case 3: { // delete a run
            if (b.empty())
                break;
            const size_t at = pick(b.size());
            // The run stays inside the input: with 10 bytes and at = 7, the minimum is 3, so n is
            // 1 to 3 and at + n is at most 10.
            const size_t n = 1 + pick(std::min<size_t>(16, b.size() - at));
            b.erase(b.begin() + long(at), b.begin() + long(at + n));
            break;
        }
        case 4: { // repeat a run, up to many times: long lines and floods
            if (b.empty())
                break;
            const size_t at = pick(b.size());
            const size_t n = 1 + pick(std::min<size_t>(32, b.size() - at));
            // A copy is required: inserting a vector's own range into itself is undefined, and
            // growth would invalidate the iterators.
            const Bytes run(b.begin() + long(at), b.begin() + long(at + n));
            // One time in eight the upper bound is 200 repeats, otherwise 4. The size test in the
            // loop comes before each insert, so the result passes the limit by less than one run
            // of at most 32 bytes.
            const size_t times = 1 + pick(pick(8) == 0 ? 200 : 4);
            for (size_t t = 0; t < times && b.size() < m_maxLen; ++t)
                b.insert(b.begin() + long(at), run.begin(), run.end());
            break;
        }
        case 5:
        case 6: { // insert a token
            const std::string &t = tokens()[pick(tokens().size())];
            b.insert(b.begin() + long(pick(b.size() + 1)), t.begin(), t.end());
            break;
        }
        case 7: { // splice in a piece of another input
            if (corpus.empty())
                break;
            const Bytes &other = corpus[pick(corpus.size())];
            if (other.empty())
                break;
            const size_t from = pick(other.size());
            // Between one byte and everything from that point on: for 100 bytes and from = 90, n
            // is 1 to 10. The source may be the entry that b was copied from, but never b itself,
            // so the ranges do not overlap.
            const size_t n = 1 + pick(other.size() - from);
            b.insert(b.begin() + long(pick(b.size() + 1)), other.begin() + long(from),
                     other.begin() + long(from + n));
            break;
        }
        default: // cut the end off
            // The new size is always below the old one: 10 bytes become 0 to 9, so an empty input
            // can result.
            if (!b.empty())
                b.resize(pick(b.size()));
            break;
        }
    }

    std::mt19937_64 m_random;
    size_t m_maxLen;
};

// Replaces out with the file's bytes, unchanged thanks to binary mode. An empty file is a success
// and gives an empty input.
bool readFile(const std::filesystem::path &path, Bytes &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

// Reads the options, prepares the failure path and handlers, loads the whole corpus, then runs it
// and the mutations. Returns 2 for an unreadable file or nothing to run and 0 once all inputs have
// passed; a broken rule ends the process instead of returning.
int main(int argc, char **argv)
{
    // Without --runs only the corpus is replayed.
    long long runs = 0;
    uint64_t seed = 1;
    size_t maxLen = 4096;
    bool quiet = false;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::stoll(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::stoull(argv[++i]);
        else if (arg == "--max-len" && i + 1 < argc)
            maxLen = std::stoull(argv[++i]);
        else if (arg == "--quiet")
            quiet = true;
        else
            paths.emplace_back(arg);
    }

    const std::string name = std::filesystem::path(argv[0]).filename().string();
    // absolute, since a target may change the working folder
    const std::string failurePath =
            (std::filesystem::current_path() / ("failure-" + name + ".bin")).string();
    // snprintf cuts a path of 512 characters or more and still ends it with a NUL, which open and
    // strlen rely on.
    std::snprintf(g_failurePath, sizeof g_failurePath, "%s", failurePath.c_str());
    std::signal(SIGABRT, onAbort);
#ifdef MAROVIK_HAVE_DEATH_CALLBACK
    __sanitizer_set_death_callback(writeCurrentInput);
#endif

    // Everything is loaded before the first run, because a mutation may start from or splice in
    // any entry. Paths keep their command-line order, which therefore affects the mutations.
    std::vector<Bytes> corpus;
    for (const auto &path : paths) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path)) {
            // Only the folder's own files are taken; subfolders are not entered.
            for (const auto &entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            // directory order differs between machines; the mutations must not
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(path);
        }
        for (const auto &file : files) {
            Bytes bytes;
            if (!readFile(file, bytes)) {
                std::cerr << "replay: cannot read " << file << "\n";
                return 2;
            }
            corpus.push_back(std::move(bytes));
        }
    }
    // An empty corpus is accepted when mutations are requested, since the mutator can start from
    // nothing.
    if (corpus.empty() && runs == 0) {
        std::cerr << "replay: no inputs given\n";
        return 2;
    }

    // Corpus inputs run whole, even when longer than --max-len.
    for (const Bytes &input : corpus)
        run(input);

    Mutator mutator(seed, maxLen);
    for (long long i = 0; i < runs; ++i)
        run(mutator.mutate(corpus));

    if (!quiet)
        std::cout << name << ": " << corpus.size() << " corpus inputs and " << runs
                  << " mutations passed\n";
    return 0;
}
