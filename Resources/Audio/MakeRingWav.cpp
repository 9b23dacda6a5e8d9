// Writes the modem monitor's ring sound: a telephone trill (two bursts of a
// tone that warbles between two pitches), 16-bit mono PCM WAV.
//   MakeRingWav OUT.wav

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kRate = 16000;
constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutText(std::vector<uint8_t>& out, const char* text)
{
    for (; *text; ++text)
        out.push_back(uint8_t(*text));
}

// One burst: the pitch changes every 25 ms; the ends fade over 10 ms so they
// do not click.
void Burst(std::vector<int16_t>& samples, double seconds)
{
    const int count = int(seconds * kRate);
    const int fade = kRate / 100;
    double phase = 0;
    for (int i = 0; i < count; ++i)
    {
        const double pitch = (i / (kRate / 40)) % 2 == 0 ? 1300.0 : 1600.0;
        phase += 2 * kPi * pitch / kRate;
        double gain = 0.5;
        if (i < fade)
            gain *= double(i) / fade;
        if (count - i < fade)
            gain *= double(count - i) / fade;
        samples.push_back(int16_t(std::sin(phase) * gain * 32767));
    }
}

void Silence(std::vector<int16_t>& samples, double seconds)
{
    samples.insert(samples.end(), size_t(seconds * kRate), 0);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: MakeRingWav OUT.wav\n");
        return 2;
    }
    std::vector<int16_t> samples;
    Burst(samples, 0.4);
    Silence(samples, 0.2);
    Burst(samples, 0.4);
    Silence(samples, 0.1);

    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> wav;
    PutText(wav, "RIFF");
    Put32(wav, 36 + dataBytes);
    PutText(wav, "WAVEfmt ");
    Put32(wav, 16);
    Put16(wav, 1); // PCM
    Put16(wav, 1); // mono
    Put32(wav, kRate);
    Put32(wav, kRate * 2);
    Put16(wav, 2);
    Put16(wav, 16);
    PutText(wav, "data");
    Put32(wav, dataBytes);
    for (int16_t sample : samples)
        Put16(wav, uint16_t(sample));

    FILE* file = std::fopen(argv[1], "wb");
    if (!file)
    {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
