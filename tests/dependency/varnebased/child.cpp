// The other process of the tests. Its first argument says what to do.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "varnebased/mapped_streams.h"

using VarneBased::CShardMemStream;

// The exit code is the answer to the parent: "has-file" ends with 1 when the descriptor is open,
// while the stream jobs end with 0 on success and 1 on failure.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string& job = args.at(0);

  if (job == "exit") return std::stoi(args.at(1));
  if (job == "has-file") return fcntl(std::stoi(args.at(1)), F_GETFD) != -1;
  if (job == "linger") return static_cast<int>(sleep(120));
  if (job == "list") {
    std::ofstream out(args.at(1));
    // The brackets keep empty arguments and blanks visible: "a b" and "" give <a b><>.
    for (size_t i = 2; i < args.size(); ++i) out << '<' << args[i] << '>';
    return 0;
  }
  if (job == "reverse") {
    std::string text(std::stoi(args.at(2)), '\0');
    const auto size = static_cast<uint32_t>(text.size());
    CShardMemStream stream(args.at(1), size, CShardMemStream::Mode::Open);
    if (stream.Read(text.data(), size) == -1) return 1;
    std::reverse(text.begin(), text.end());
    // The read left the position at the end, where nothing more fits, so it must go back first.
    return stream.SetPosition(0) == -1 || stream.Write(text.data(), size) == -1;
  }
  if (job == "abandon") {
    CShardMemStream stream(args.at(1), 1, CShardMemStream::Mode::Create);
    // _exit runs no destructors, so the stream never releases its block, as in a crash.
    _exit(stream.Write("x", 1) == -1);
  }
  return 2;
}
