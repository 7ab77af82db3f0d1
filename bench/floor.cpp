// floor INPUT OUT1 BYTES1 OUT2 BYTES2: reads INPUT whole, then writes
// BYTES1 and BYTES2 bytes of text to the two output files, each with one
// write call: the least that a process doing a conversion's input and
// output can cost.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc != 6) return 2;
  int in = open(argv[1], O_RDONLY);
  if (in < 0) return 1;
  std::vector<char> buffer(1 << 16);
  unsigned long sum = 0;
  for (ssize_t got; (got = read(in, buffer.data(), buffer.size())) > 0;) {
    for (ssize_t i = 0; i < got; ++i) sum += static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
  }
  close(in);
  // The text depends on what was read, so that the reading cannot be left out.
  const std::size_t sizes[2] = {std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[5], nullptr, 10)};
  std::vector<char> text(sizes[0] > sizes[1] ? sizes[0] : sizes[1], static_cast<char>('A' + sum % 26));
  for (int f = 0; f < 2; ++f) {
    int out = open(argv[2 + 2 * f], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) return 1;
    if (write(out, text.data(), sizes[f]) != static_cast<ssize_t>(sizes[f])) return 1;
    if (close(out) != 0) return 1;
  }
  return 0;
}
