// A stand-in for the whisper.cpp command-line program, for tests: it takes the program's
// arguments, reads the WAV file it is given as the real one does (16 kHz mono 16-bit PCM, or it
// fails with a diagnostic and a non-zero exit), prints progress lines on the error stream and
// bracketed segments on the output. It cannot understand speech: the words of a voiced stretch
// come from FOLIVRA_FAKE_WHISPER_TEXT ("hello world" when unset). Like a real model that has no
// audio after the last word, it loses the final word when the voice runs into the end of the file.
//
// FOLIVRA_FAKE_WHISPER_MODE: "fail" (12 error lines, exit 5), "bad-utf8" (output that is not
// UTF-8), "probe-silent" (-h prints no usage). FOLIVRA_FAKE_WHISPER_ARGS: a file that receives
// the arguments, one per line.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

uint32_t u32(const std::vector<unsigned char> &b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

uint16_t u16(const std::vector<unsigned char> &b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}

bool readWav(const std::string &path, std::vector<int16_t> &samples, std::string &why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open file";
        return false;
    }
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        why = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    size_t offset = 12;
    while (offset + 8 <= b.size()) {
        const std::string id(reinterpret_cast<const char *>(b.data() + offset), 4);
        const size_t size = u32(b, offset + 4);
        if (id == "fmt " && offset + 24 <= b.size()) {
            const uint16_t format = u16(b, offset + 8);
            const uint16_t channels = u16(b, offset + 10);
            const uint32_t rate = u32(b, offset + 12);
            const uint16_t bits = u16(b, offset + 22);
            if (format != 1 || channels != 1 || rate != 16000 || bits != 16) {
                why = "WAV file must be 16 kHz mono 16-bit PCM";
                return false;
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                why = "data before fmt";
                return false;
            }
            if (offset + 8 + size > b.size()) {
                why = "truncated data chunk";
                return false;
            }
            samples.resize(size / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = int16_t(u16(b, offset + 8 + 2 * i));
            return true;
        }
        offset += 8 + size + (size % 2);
    }
    why = "no data chunk";
    return false;
}

std::string stamp(double seconds)
{
    const long ms = std::lround(seconds * 1000);
    char out[32];
    std::snprintf(out, sizeof out, "%02ld:%02ld:%02ld.%03ld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return out;
}

int usage(FILE *to)
{
    std::fprintf(to, "\nusage: whisper-cli [options] file0 file1 ...\n\noptions:\n"
                     "  -h,        --help              show this help message and exit\n"
                     "  -m FNAME,  --model FNAME       model path\n"
                     "  -f FNAME,  --file FNAME        input audio file path\n"
                     "  -l LANG,   --language LANG     spoken language ('auto' for auto-detect)\n"
                     "  -nt,       --no-timestamps     do not print timestamps\n"
                     "  -pp,       --print-progress    print progress\n"
                     "  -mc N,     --max-context N     maximum number of text context tokens\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string mode = env("FOLIVRA_FAKE_WHISPER_MODE");
    if (const std::string log = env("FOLIVRA_FAKE_WHISPER_ARGS"); !log.empty()) {
        std::ofstream out(log, std::ios::binary);
        for (const std::string &a : args)
            out << a << '\n';
    }

    if (args.size() == 1 && args[0] == "-h") {
        if (mode == "probe-silent") {
            std::fprintf(stdout, "hello\n");
            std::fprintf(stderr, "this is not the program you are looking for\n");
            return 1;
        }
        return usage(stdout);
    }

    if (args.size() != 10 || args[0] != "-m" || args[2] != "-f" || args[4] != "-l" || args[5] != "auto"
        || args[6] != "-nt" || args[7] != "-pp" || args[8] != "-mc" || args[9] != "0") {
        std::fprintf(stderr, "error: unexpected arguments\n");
        usage(stderr);
        return 1;
    }
    const std::string model = args[1];
    const std::string audio = args[3];

    if (mode == "fail") {
        for (int i = 1; i <= 12; ++i)
            std::fprintf(stderr, "diagnostic line %d\n\n", i);
        return 5;
    }

    std::ifstream modelFile(model, std::ios::binary);
    char magic[4] = {};
    if (!modelFile || !modelFile.read(magic, 4)) {
        std::fprintf(stderr, "whisper_init_from_file_with_params_no_state: failed to open '%s'\n",
                     model.c_str());
        std::fprintf(stderr, "error: failed to initialize whisper context\n");
        return 3;
    }
    std::fprintf(stderr, "whisper_init_from_file_with_params_no_state: loading model from '%s'\n",
                 model.c_str());

    std::vector<int16_t> samples;
    std::string why;
    if (!readWav(audio, samples, why)) {
        std::fprintf(stderr, "error: failed to read WAV file '%s': %s\n", audio.c_str(), why.c_str());
        return 2;
    }
    const double seconds = samples.size() / 16000.0;
    std::fprintf(stderr, "system_info: n_threads = 4 / 4 | AVX = 1\n");
    std::fprintf(stderr, "main: processing '%s' (%zu samples, %.1f sec), 4 threads, lang = auto\n",
                 audio.c_str(), samples.size(), seconds);

    // Voiced 20 ms frames: loud enough against a fixed floor.
    const size_t frame = 320;
    std::vector<bool> voiced;
    for (size_t i = 0; i + frame <= samples.size(); i += frame) {
        double sum = 0;
        for (size_t k = i; k < i + frame; ++k)
            sum += double(samples[k]) * samples[k];
        voiced.push_back(std::sqrt(sum / frame) > 300);
    }
    long first = -1;
    long last = -1;
    for (size_t i = 0; i < voiced.size(); ++i) {
        if (voiced[i]) {
            if (first < 0)
                first = long(i);
            last = long(i);
        }
    }
    for (int p = 20; p <= 100; p += 20)
        std::fprintf(stderr, "whisper_print_progress_callback: progress = %3d%%\n", p);

    if (mode == "bad-utf8") {
        std::fputs("[00:00:00.000 --> 00:00:01.000]  \xff\xfe broken\n", stdout);
        return 0;
    }

    const double frameSeconds = frame / 16000.0;
    if (first < 0) {
        std::printf("[%s --> %s]   [BLANK_AUDIO]\n", stamp(0).c_str(), stamp(seconds).c_str());
    } else {
        std::istringstream words(env("FOLIVRA_FAKE_WHISPER_TEXT").empty() ? "hello world"
                                                                            : env("FOLIVRA_FAKE_WHISPER_TEXT"));
        std::vector<std::string> list((std::istream_iterator<std::string>(words)),
                                      std::istream_iterator<std::string>());
        const double end = (last + 1) * frameSeconds;
        // Under a quarter of a second after the voice: the last word is cut off.
        if (seconds - end < 0.25 && !list.empty())
            list.pop_back();
        std::string text;
        for (const std::string &w : list)
            text += " " + w;
        std::printf("[%s --> %s]  %s\n", stamp(first * frameSeconds).c_str(), stamp(end).c_str(), text.c_str());
        if (seconds - end >= 1.0)
            std::printf("[%s --> %s]   [BLANK_AUDIO]\n", stamp(end).c_str(), stamp(seconds).c_str());
    }
    std::printf("\nwhisper_print_timings:    total time = %8.2f ms\n", seconds * 10);
    return 0;
}
