#include "platform/media_player.h"
#include "shell/form.h"

namespace corv {

void TForm1::dfutm94() {
  MusicArmed = 0;
}

void TForm1::MediaPlayer1Notify() {
  if (MusicArmed == 1 && MusicOff == 0) dfutm94();
  MusicArmed = 1;
}

void TForm1::MusicToggle() {
  KeyCode = 0;
  MusicOff = MusicOff == 1 ? 0 : 1;
  if (MusicOff == 1) {
    MusicArmed = 0;
    InputBusy = 0;
    return;
  }
  dfutm94();
  InputBusy = 0;
  MusicArmed = 1;
}

void TForm1::ReportMusicFailure(const std::string& error) {
  if (host_.ShowError) host_.ShowError(error);
}

}  // namespace corv
