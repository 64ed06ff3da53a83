// corvanta-replay --follow as an outside tool talks to it: one line in, that event's trace line
// out before the next line is written, and that event's whole picture in the PNG by then.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "replay/replay.h"

namespace corv {
namespace {

class FollowProcess {
 public:
  explicit FollowProcess(const std::string& png) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      const std::string assets = testing::AssetsDir();
      execl(CORVANTA_REPLAY_PROGRAM, "corvanta-replay", "--follow", "--no-text", "--assets",
            assets.c_str(), "--trace", "-", "--png", png.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~FollowProcess() {
    if (to_ != nullptr) std::fclose(to_);
    if (from_ != nullptr) std::fclose(from_);
    if (pid_ > 0) waitpid(pid_, &status_, 0);
  }

  // Sends one line and waits for the trace line it brings (none for a comment).
  void Send(const std::string& line) {
    std::fputs((line + "\n").c_str(), to_);
    std::fflush(to_);
  }
  std::string Read() {
    std::string line;
    for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
  }
  int Finish() {
    std::fclose(to_);
    to_ = nullptr;
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

TEST(Follow, AnswersEachLineAtOnceAsTheWholeReplayWould) {
  const std::string script = "key F4\n# a comment brings no line\nkey Right\nkey Enter\nkey Space\n";
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(ParseScript(script, events, error));
  NewGameOptions options;
  options.assetsDir = testing::AssetsDir();
  std::vector<std::string> want;
  ASSERT_NE(RunReplay(events, options, [&want](const std::string& l) { want.push_back(l); }), nullptr);

  const std::string png = (std::filesystem::temp_directory_path() / "corvanta-follow.png").string();
  FollowProcess p(png);
  ASSERT_EQ(p.Read(), want[0]);
  std::istringstream lines(script);
  std::size_t got = 1;
  for (std::string line; std::getline(lines, line);) {
    p.Send(line);
    if (line[0] == '#') continue;
    // The answer comes while the driver still waits for the next line.
    ASSERT_EQ(p.Read(), want[got]) << line;
    ++got;
    // The picture on disk is already this event's, whole.
    std::ifstream in(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
  }
  EXPECT_EQ(p.Finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(png + ".part"));
  std::filesystem::remove(png);
}

using testing::ReadFile;

// The PNG the whole replay of `script` writes, the reference for the follower's file.
std::string ReplayPng(const std::string& script, const std::string& dir) {
  const std::string script_path = dir + "/script.txt", png = dir + "/whole.png";
  std::ofstream(script_path, std::ios::binary) << script;
  const std::string command = std::string("'") + CORVANTA_REPLAY_PROGRAM + "' '" + script_path +
                              "' --no-text --assets '" + testing::AssetsDir() + "' --png '" + png + "'";
  if (std::system(command.c_str()) != 0) return "";
  return ReadFile(png);
}

TEST(Follow, ThePictureIsInPlaceWhenItsTraceLineArrives) {
  // Each event changes the picture, so the picture of the event before would show.
  const std::vector<std::string> lines = {"key F2", "key Right", "key Enter", "key Down",
                                          "key Enter", "key Esc"};
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("corvanta-follow-order-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(dir);
  const std::string png = dir + "/follow.png";
  FollowProcess p(png);
  p.Read();
  std::vector<std::string> seen = {ReadFile(png)};
  for (const std::string& line : lines) {
    p.Send(line);
    ASSERT_FALSE(p.Read().empty()) << line;
    seen.push_back(ReadFile(png));  // at once, before the driver could write anything more
  }
  EXPECT_EQ(p.Finish(), 0);
  std::string script;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const std::string want = ReplayPng(script, dir);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(seen[i] == want) << "the picture read with trace line " << i << " is not its event's";
    if (i > 0) {
      EXPECT_FALSE(seen[i] == seen[i - 1]) << lines[i - 1] << " left the picture as it was";
    }
    if (i < lines.size()) script += lines[i] + "\n";
  }
  std::filesystem::remove_all(dir);
}

TEST(Follow, ABadLineIsNamedAndEndsTheRun) {
  const std::string png = (std::filesystem::temp_directory_path() / "corvanta-follow-bad.png").string();
  FollowProcess p(png);
  p.Read();
  p.Send("key F2");
  p.Read();
  p.Send("jump 3");
  EXPECT_EQ(p.Read(), "");  // the stream ends: no trace line for it
  EXPECT_EQ(p.Finish(), 2);
  std::filesystem::remove(png);
}

}  // namespace
}  // namespace corv
