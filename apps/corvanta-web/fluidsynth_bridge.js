// The core's MIDI file check (src/platform/midi_file.cpp) asks FluidSynth whether it can play a
// tune. In the browser FluidSynth is a WebAssembly module of its own (libfluidsynth from npm
// js-synthesizer), which the page loads before any tune is opened and leaves in
// globalThis.corvantaFluidSynth. These imports forward the check's calls to it; handles are
// pointers into its heap, and strings and buffers are copied across the two heaps.
mergeInto(LibraryManager.library, {
  $corvFluid__deps: ['$FS'],
  $corvFluid: {
    FLOAT_BYTES: 4,
    NULL: 0,
    FALSE: 0,
    lib: function() {
      var F = globalThis.corvantaFluidSynth;
      if (!F) throw new Error('FluidSynth is not loaded');
      return F;
    },
    // Copies `bytes` into FluidSynth's heap; the caller frees the result.
    copyIn: function(bytes) {
      var F = corvFluid.lib();
      var p = F._malloc(bytes.length || 1);
      F.HEAPU8.set(bytes, p);
      return p;
    },
    withString: function(ptr, f) {
      var end = ptr;
      while (HEAPU8[end]) ++end;
      var p = corvFluid.copyIn(HEAPU8.subarray(ptr, end + 1));
      try { return f(p); } finally { corvFluid.lib()._free(p); }
    },
  },

  fluid_set_log_function__deps: ['$corvFluid'],
  fluid_set_log_function: function(level, fun, data) {
    // Only ever called to silence FluidSynth, which is all the other module can be told; the
    // answer (the level's previous log function) cannot cross the heaps and is never used.
    if (fun) return corvFluid.NULL;
    return corvFluid.lib()._fluid_set_log_function(level, corvFluid.NULL, corvFluid.NULL);
  },
  fluid_is_midifile__deps: ['$corvFluid'],
  fluid_is_midifile: function(path) {
    var data;
    try { data = FS.readFile(UTF8ToString(path)); } catch (e) { return corvFluid.FALSE; }
    var F = corvFluid.lib(), name = '/corvanta-check.mid';
    F.FS.writeFile(name, data);
    var p = corvFluid.copyIn(new TextEncoder().encode(name + '\0'));
    try {
      return F._fluid_is_midifile(p);
    } finally {
      F._free(p);
      F.FS.unlink(name);
    }
  },
  new_fluid_settings__deps: ['$corvFluid'],
  new_fluid_settings: function() { return corvFluid.lib()._new_fluid_settings(); },
  delete_fluid_settings__deps: ['$corvFluid'],
  delete_fluid_settings: function(s) { corvFluid.lib()._delete_fluid_settings(s); },
  fluid_settings_setint__deps: ['$corvFluid'],
  fluid_settings_setint: function(s, name, value) {
    return corvFluid.withString(name, function(p) {
      return corvFluid.lib()._fluid_settings_setint(s, p, value);
    });
  },
  fluid_settings_setnum__deps: ['$corvFluid'],
  fluid_settings_setnum: function(s, name, value) {
    return corvFluid.withString(name, function(p) {
      return corvFluid.lib()._fluid_settings_setnum(s, p, value);
    });
  },
  fluid_settings_setstr__deps: ['$corvFluid'],
  fluid_settings_setstr: function(s, name, value) {
    return corvFluid.withString(name, function(p) {
      return corvFluid.withString(value, function(v) {
        return corvFluid.lib()._fluid_settings_setstr(s, p, v);
      });
    });
  },
  new_fluid_synth__deps: ['$corvFluid'],
  new_fluid_synth: function(s) { return corvFluid.lib()._new_fluid_synth(s); },
  delete_fluid_synth__deps: ['$corvFluid'],
  delete_fluid_synth: function(s) { corvFluid.lib()._delete_fluid_synth(s); },
  fluid_synth_system_reset__deps: ['$corvFluid'],
  fluid_synth_system_reset: function(s) { return corvFluid.lib()._fluid_synth_system_reset(s); },
  new_fluid_player__deps: ['$corvFluid'],
  new_fluid_player: function(s) { return corvFluid.lib()._new_fluid_player(s); },
  delete_fluid_player__deps: ['$corvFluid'],
  delete_fluid_player: function(p) { corvFluid.lib()._delete_fluid_player(p); },
  fluid_player_add_mem__deps: ['$corvFluid'],
  fluid_player_add_mem: function(player, buffer, len) {
    // FluidSynth copies the tune, so the copy in its heap can go at once.
    var p = corvFluid.copyIn(HEAPU8.subarray(buffer, buffer + len));
    try { return corvFluid.lib()._fluid_player_add_mem(player, p, len); }
    finally { corvFluid.lib()._free(p); }
  },
  fluid_player_play__deps: ['$corvFluid'],
  fluid_player_play: function(p) { return corvFluid.lib()._fluid_player_play(p); },
  fluid_player_get_status__deps: ['$corvFluid'],
  fluid_player_get_status: function(p) { return corvFluid.lib()._fluid_player_get_status(p); },
  fluid_player_get_current_tick__deps: ['$corvFluid'],
  fluid_player_get_current_tick: function(p) { return corvFluid.lib()._fluid_player_get_current_tick(p); },
  fluid_player_get_total_ticks__deps: ['$corvFluid'],
  fluid_player_get_total_ticks: function(p) { return corvFluid.lib()._fluid_player_get_total_ticks(p); },
  fluid_synth_write_float__deps: ['$corvFluid'],
  fluid_synth_write_float: function(synth, len, lout, loff, lincr, rout, roff, rincr) {
    // One scratch buffer spans both outputs; the rendered floats are copied back.
    var F = corvFluid.lib(), size = corvFluid.FLOAT_BYTES;
    var first = Math.min(lout + size * loff, rout + size * roff);
    var last = Math.max(lout + size * (loff + (len - 1) * lincr), rout + size * (roff + (len - 1) * rincr));
    var bytes = len > 0 ? last + size - first : size;
    var p = F._malloc(bytes);
    try {
      var r = F._fluid_synth_write_float(synth, len, p + lout - first, loff, lincr,
                                         p + rout - first, roff, rincr);
      if (len > 0) HEAPU8.set(F.HEAPU8.subarray(p, p + bytes), first);
      return r;
    } finally {
      F._free(p);
    }
  },
});
