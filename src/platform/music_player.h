#pragma once
#include <string>

namespace corv {

// The music player the game drives: a file name, Open, Play, Close, and an end-of-playback
// notification that the front end delivers to the game as an ordinary event.
class MusicPlayer {
 public:
  virtual ~MusicPlayer() = default;

  void SetFileName(const std::string& name) { file_name_ = name; }
  const std::string& FileName() const { return file_name_; }

  // Closes a device that is open, then opens the file. False with a message on failure.
  virtual bool Open(std::string& error) = 0;
  // Starts playback from the beginning and returns at once. False with a message on failure.
  virtual bool Play(std::string& error) = 0;
  // Stops playback and closes the device.
  virtual void Close() = 0;

 private:
  std::string file_name_;
};

}  // namespace corv
