#pragma once
// Short ways for tests to reach a game's parts, for a Game, a pointer to one or a test fixture.
#include <type_traits>

#include "game/game_access.h"

namespace corv {

inline Game& G(Game& g) { return g; }
inline const Game& G(const Game& g) { return g; }
template <typename P>
  requires(!std::is_base_of_v<Game, std::remove_cvref_t<P>>)
decltype(auto) G(P& p) { return G(*p); }

template <typename T> decltype(auto) Match(T&& g) { return GameTestAccess::Match(G(g)); }
template <typename T> decltype(auto) Pic(T&& g) { return GameTestAccess::Picture(G(g)); }
template <typename T> decltype(auto) Computer(T&& g) { return GameTestAccess::Computer(G(g)); }
template <typename T> decltype(auto) FlagsOf(T&& g) { return GameTestAccess::Flags(G(g)); }
template <typename T> decltype(auto) MarkerOf(T&& g) { return GameTestAccess::Marker(G(g)); }
template <typename T> decltype(auto) Landing(T&& g) { return GameTestAccess::Landing(G(g)); }
template <typename T> Pitch PitchOf(T&& g) { return GameTestAccess::PitchOf(G(g)); }

}  // namespace corv
