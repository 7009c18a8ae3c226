/*
 * Asks fontconfig which files hold the named faces and brings the answer back as plain data. A
 * forked child runs the search, encodes the result into one byte string and writes it to a pipe;
 * the parent reads to the end, reaps the child and decodes. If the pipe or the child cannot be
 * made, the same search runs in this process and the library is unloaded afterwards. The encoder
 * and the decoder must agree on the order of the fields.
 */
#include "platform/fonts/freetype/face_search.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace trez {

// Folds ASCII letters alone, whatever the locale; other bytes must match exactly. Names of
// different lengths are unequal, as both ends are given to std::equal.
bool SameFaceName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

namespace {

constexpr char kNoFontconfig = 'N';
constexpr char kAnswer = 'Y';

std::optional<FoundFaces> Search(posix::LoadedLibrary<FontconfigFunctions>& fontconfig, const std::vector<std::string>& names,
                                 std::size_t candidates) {
    const FontconfigFunctions* fc = fontconfig.Get();
    if (!fc) return std::nullopt;
    FoundFaces found;
    // Loaded but not initialised gives an empty map, which callers can tell from the null of a
    // library that did not load.
    if (fc->Init() != FcTrue) return found;
    for (const auto& name : names) {
        // The entry is made before the search, so a name without files is still recorded, with an
        // empty list.
        std::vector<FaceFile>& files = found[name];
        FcPattern* pat = fc->PatternCreate();
        fc->PatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        // Fontconfig expects both substitutions before a sort: they add the configured aliases and
        // the default properties to the pattern.
        fc->ConfigSubstitute(nullptr, pat, FcMatchPattern);
        fc->DefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        FcFontSet* set = fc->FontSort(nullptr, pat, FcTrue, nullptr, &result);
        // A few candidates, best first: a file gone since fontconfig's cache
        // was written must not leave the name without a face.
        for (int i = 0; set && i < set->nfont && files.size() < candidates; ++i) {
            FcPattern* cand = set->fonts[i];
            FcChar8* file = nullptr;
            int index = 0;
            if (fc->PatternGetString(cand, FC_FILE, 0, &file) != FcResultMatch) continue;
            fc->PatternGetInteger(cand, FC_INDEX, 0, &index);
            // Starts as a fallback; the loop below clears that if one of the face's family names
            // is the one asked for. Otherwise the first family name listed is kept. The strings
            // are copied here, before the set that owns them is destroyed.
            FaceFile f{reinterpret_cast<const char*>(file), index, {}, true};
            FcChar8* fam = nullptr;
            for (int k = 0; fc->PatternGetString(cand, FC_FAMILY, k, &fam) == FcResultMatch; ++k) {
                if (k == 0) f.family = reinterpret_cast<const char*>(fam);
                // The family as installed, if the face carries the one asked for.
                if (SameFaceName(reinterpret_cast<const char*>(fam), name)) {
                    f.family = reinterpret_cast<const char*>(fam);
                    f.fallback = false;
                    break;
                }
            }
            files.push_back(std::move(f));
        }
        if (set) fc->FontSetDestroy(set);
        fc->PatternDestroy(pat);
    }
    fc->Fini();
    return found;
}

bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        // A pipe may take fewer bytes than offered, so writing resumes after those already taken.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The answer from a child, or null where no child could be made.
std::optional<std::string> AskChild(posix::LoadedLibrary<FontconfigFunctions>& fontconfig,
                                    const std::vector<std::string>& names, std::size_t candidates) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // Only the answer leaves: _exit runs no destructor and flushes
        // nothing the parent still owns (its windows, its bus connections),
        // and a signal to end is this process's own, not a request for the
        // parent's handlers to pass on.
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
        close(pipe_fds[0]);
        _exit(WriteAll(pipe_fds[1], EncodeFoundFaces(Search(fontconfig, names, candidates))) ? 0 : 1);
    }
    // The parent must give up its copy of the write end, or the read below would not see the end
    // when the child exits.
    close(pipe_fds[1]);
    std::string answer;
    char buffer[4096];
    // Read to the end before waiting: a child with more to say than the pipe holds would block in
    // write while the parent blocked in waitpid.
    for (;;) {
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return answer;
}

// Four bytes, lowest first: 300 becomes 2C 01 00 00.
void PutNumber(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutText(std::string& out, const std::string& s) {
    PutNumber(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

struct Reader {
    const std::string& in;
    // Starts past the tag byte. It must not pass in.size(), or the unsigned subtractions below
    // would wrap and let reads run off the end.
    std::size_t at = 1;

    bool Number(std::uint32_t& v) {
        if (in.size() - at < 4) return false;
        v = 0;
        // The cast to unsigned char keeps a byte of 0x80 or more from spreading its sign into the
        // higher bits.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
        at += 4;
        return true;
    }
    bool Text(std::string& s) {
        std::uint32_t n = 0;
        // The length is held against what remains, not added to the position, so a huge one cannot
        // overflow the test.
        if (!Number(n) || in.size() - at < n) return false;
        s.assign(in, at, n);
        at += n;
        return true;
    }
};

}  // namespace

// After the tag, each name is its text and a file count, then per file the index, one fallback
// byte, the family and the path. Texts carry their length in front.
std::string EncodeFoundFaces(const std::optional<FoundFaces>& found) {
    std::string out(1, found ? kAnswer : kNoFontconfig);
    if (!found) return out;
    for (const auto& [name, files] : *found) {
        PutText(out, name);
        PutNumber(out, static_cast<std::uint32_t>(files.size()));
        for (const FaceFile& f : files) {
            PutNumber(out, static_cast<std::uint32_t>(f.index));
            out.push_back(f.fallback ? 1 : 0);
            PutText(out, f.family);
            PutText(out, f.path);
        }
    }
    return out;
}

std::optional<FoundFaces> DecodeFoundFaces(const std::string& bytes) {
    if (bytes.empty() || bytes[0] != kAnswer) return std::nullopt;
    FoundFaces found;
    Reader r{bytes};
    while (r.at < bytes.size()) {
        std::string name;
        std::uint32_t count = 0;
        if (!r.Text(name) || !r.Number(count)) break;
        std::vector<FaceFile> files;
        // The count is not used to reserve memory, so a damaged one merely runs into the first
        // failed read.
        for (std::uint32_t i = 0; i < count; ++i) {
            FaceFile f;
            std::uint32_t index = 0;
            if (!r.Number(index) || r.at >= bytes.size()) break;
            f.index = static_cast<int>(index);
            f.fallback = bytes[r.at++] != 0;
            if (!r.Text(f.family) || !r.Text(f.path)) break;
            files.push_back(std::move(f));
        }
        // A name whose files were cut short is not known: it is asked again.
        if (files.size() != count) break;
        found[name] = std::move(files);
    }
    return found;
}

std::optional<FoundFaces> SearchFaces(posix::LoadedLibrary<FontconfigFunctions>& fontconfig,
                                      const std::vector<std::string>& names, std::size_t candidates) {
    // Null from AskChild means no child ran; whatever a child did answer is final and is not
    // searched for again here.
    if (std::optional<std::string> answer = AskChild(fontconfig, names, candidates)) return DecodeFoundFaces(*answer);
    std::optional<FoundFaces> found = Search(fontconfig, names, candidates);
    // By now Search has shut fontconfig down and the result holds its own strings, so the code can
    // go; malloc_trim then hands freed heap pages back to the system.
    fontconfig.Unload();
    malloc_trim(0);
    return found;
}

}  // namespace trez
