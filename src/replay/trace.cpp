/*
 * Turns the state of a game into one line of JSON. TraceLine reads the match state and the hash of
 * the picture and appends them to a string with the same keys in the same order each time, so two
 * lines can be compared as text. Flags, counts and sides go out as numbers, while the resume point
 * and the mode are looked up in the name tables and quoted by JsonText. The game is only read.
 */
#include "replay/trace.h"

#include <cstdio>
#include <string>

namespace corv {

namespace {

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  // With a signed char, bytes from 0x80 up would be negative and fall into the control-character
  // branch; as unsigned they pass through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}


// The trace's names of the resume points and the modes.
constexpr struct {
  ResumePoint point;
  const char* name;
} kResumeNames[] = {
    {ResumePoint::Input, "input"},
    {ResumePoint::NoStep, "no-step"},
    {ResumePoint::ShowSide, "show-side"},
    {ResumePoint::BallFree, "ball-free"},
    {ResumePoint::TakeFreeKick, "take-free-kick"},
    {ResumePoint::TestBlocked, "test-blocked"},
    {ResumePoint::GoalScored, "goal-scored"},
    {ResumePoint::ComputerTurn, "computer-turn"},
    {ResumePoint::ComputerTurnDone, "computer-turn-done"},
};
// A mode without a row here is traced as "?", so a new GameMode needs its own row.
constexpr struct {
  GameMode mode;
  const char* name;
} kModeNames[] = {
    {GameMode::None, ""},
    {GameMode::Novice, "novice"},
    {GameMode::TwoPlayer, "two-player"},
    {GameMode::Advanced, "advanced"},
    {GameMode::Expert, "expert"},
    {GameMode::Level1, "level-1"},
    {GameMode::Level2, "level-2"},
    {GameMode::Level3, "level-3"},
    {GameMode::Level4, "level-4"},
    {GameMode::Level5, "level-5"},
    {GameMode::Level6, "level-6"},
    {GameMode::Level7, "level-7"},
    {GameMode::Level8, "level-8"},
};

}  // namespace

const char* ResumePointName(ResumePoint p) {
  for (const auto& e : kResumeNames)
    if (e.point == p) return e.name;
  return "?";
}

const char* GameModeName(GameMode mode) {
  for (const auto& e : kModeNames)
    if (e.mode == mode) return e.name;
  return "?";
}

std::string PictureHash(const Canvas& picture) { return PictureHash(picture.Hash()); }

std::string PictureHash(std::uint64_t hash) {
  // Sixteen hex digits and the terminating null. Leading zeros are kept, so a hash of 0x2a still
  // prints at full width.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string TraceLine(const Game& game, int event) {
  const MatchState& m = game.State();
  const std::string hash = PictureHash(game.Picture());
  // Built without streams, which the browser build leaves out to stay small.
  std::string o;
  // The comma comes before the key, so this works only once the object has a first member, which
  // the next statement writes.
  auto num = [&o](const char* k, long long v) { o += std::string(",\"") + k + "\":" + std::to_string(v); };
  o += "{\"event\":" + std::to_string(event) + ",\"ended\":" + (game.Ended() ? "true" : "false") +
       ",\"picture\":\"" + hash + "\"";
  // These two keys hold the marker's position, which can move without the ball; the ball's own
  // point is under FromX and FromY.
  num("BallX", m.MarkerX);
  num("BallY", m.MarkerY);
  num("FromX", m.FromX);
  num("FromY", m.FromY);
  num("TurnStartX", m.TurnStartX);
  num("TurnStartY", m.TurnStartY);
  num("Side", static_cast<int>(m.Side));
  num("StepsInTurn", m.StepsInTurn);
  num("TurnCount", m.TurnCount);
  num("NextKickoff", static_cast<int>(m.NextKickoff));
  num("KickoffGiven", m.KickoffGiven);
  num("MoveTally", m.MoveTally);
  num("MatchStarted", m.MatchStarted);
  num("RallyOver", m.RallyOver);
  num("FreeKickActive", m.FreeKickActive);
  num("BallFree", m.BallFree);
  num("BlockTestDue", m.BlockTestDue);
  num("LimeGoals", m.LimeGoals);
  num("AquaGoals", m.AquaGoals);
  // Written by name, so renumbering the enum would not alter the trace; Side, NextKickoff and
  // ComputerOutcome are written as their numeric values and would change.
  o += ",\"ResumeLabel\":" + JsonText(ResumePointName(m.Resume));
  num("InputArmed", m.InputArmed);
  num("KeyCode", m.KeyCode);
  o += ",\"GameMode\":" + JsonText(GameModeName(m.Mode));
  num("OnTitleScreen", m.OnTitleScreen);
  num("MenuChoice", m.MenuChoice);
  num("InputBusy", m.InputBusy);
  num("MusicOff", m.MusicOff);
  num("MusicArmed", m.MusicArmed);
  num("ComputerOutcome", static_cast<int>(m.ComputerOutcome));
  num("ComputerTurnComplete", m.ComputerTurnComplete);
  o += "}";
  return o;
}

}  // namespace corv
