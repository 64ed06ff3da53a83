#pragma once
#include "game/game.h"

namespace corv {

// Reaches into a game's parts, for tests, benchmarks and tools that set up positions or check
// what a part holds. Front ends use the Game's public surface only.
struct GameTestAccess {
  static MatchState& Match(Game& g) { return g.match_; }
  static const MatchState& Match(const Game& g) { return g.match_; }
  static Canvas& Picture(Game& g) { return g.picture_; }
  static const Canvas& Picture(const Game& g) { return g.picture_; }
  static FlagPictures& Flags(Game& g) { return g.flags_; }
  static BallMarker& Marker(Game& g) { return g.marker_; }
  static LandingPoints& Landing(Game& g) { return g.landing_; }
  static const LandingPoints& Landing(const Game& g) { return g.landing_; }
  static Opponent& Computer(Game& g) { return g.opponent_; }
  static const Opponent& Computer(const Game& g) { return g.opponent_; }
  static Expert& ExpertOf(Game& g) { return g.expert_; }
  static LevelPlayer& LevelOf(Game& g) { return g.level_; }
  static Pitch PitchOf(Game& g) { return g.PitchForComputer(); }
  static int LastCallStations(const Game& g) { return g.lastCallStations_; }

  static void SaveUnderMarker(Game& g) { g.SaveUnderMarker(); }
  static void RestoreUnderMarker(Game& g) { g.RestoreUnderMarker(); }
  static void DrawMarker(Game& g) { g.DrawMarker(); }
  static void RunTurnEngine(Game& g) { g.RunTurnEngine({}); }
  // One click through the turn engine alone: a person's, or the Expert's own.
  static void EngineClick(Game& g, int x, int y, bool byComputer) {
    g.RunTurnEngine({byComputer ? Game::EngineInput::Kind::ComputerClick : Game::EngineInput::Kind::Click, x, y});
  }
  static void LetExpertPlay(Game& g) { g.LetExpertPlay(); }
  static LatticePosition ExpertView(const Game& g) { return g.ExpertView(); }
};

}  // namespace corv
