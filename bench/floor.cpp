// floor INPUT OUT1 BYTES1 OUT2 BYTES2: reads INPUT whole, then writes
// BYTES1 and BYTES2 bytes of text to the two output files.
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc != 6) return 2;
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) return 1;
  std::vector<char> buffer(1 << 16);
  unsigned long sum = 0;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) sum += static_cast<unsigned char>(buffer[i]);
  }
  std::fclose(in);
  std::vector<char> text(1 << 16, static_cast<char>('A' + sum % 26));
  for (int f = 0; f < 2; ++f) {
    std::FILE* out = std::fopen(argv[2 + 2 * f], "wb");
    if (out == nullptr) return 1;
    for (unsigned long left = std::strtoul(argv[3 + 2 * f], nullptr, 10); left > 0;) {
      std::size_t n = left < text.size() ? left : text.size();
      std::fwrite(text.data(), 1, n, out);
      left -= n;
    }
    if (std::fclose(out) != 0) return 1;
  }
  return 0;
}
