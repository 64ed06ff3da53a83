// The server's settings from the environment, checked once at start: a bad value stops the
// server with a message naming the variable, never a room at play time.
export const DEFAULTS = Object.freeze({
  CORVANTA_TIME_CONTROLS: '3+5,10+10',
  CORVANTA_GOALS_TO_WIN: '3',
  CORVANTA_FIRST_TURN_SECONDS: '30',
  CORVANTA_HOLD_SECONDS: '60',
  CORVANTA_JOINS_PER_MINUTE: '120',
  CORVANTA_REMATCH_SECONDS: '60',
  CORVANTA_CHALLENGE_SECONDS: '60',
  // The largest match: about twenty rallies of play. At it the match ends with its score.
  CORVANTA_MAX_LINES: '10000',
  // What may wait unsent for one client before it is disconnected.
  CORVANTA_MAX_UNSENT_KB: '1024',
  // Open connections (a page holds two or three) from one client address.
  CORVANTA_CONNECTIONS_PER_ADDRESS: '64',
  CORVANTA_PING_SECONDS: '10',
  // A page in a match that heard nothing from its room this long sends `ping`; when nothing
  // comes in the answer's time after it, the page takes the connection for lost.
  CORVANTA_SILENT_SECONDS: '5',
  CORVANTA_ANSWER_SECONDS: '5',
  // How long a process's people stay online after it last renewed them (a process that dies).
  CORVANTA_ONLINE_SECONDS: '10',
});

// A clock never starts above ten hours, nor gains more than ten minutes a turn.
const MAX_MINUTES = 600;
const MAX_INCREMENT_SECONDS = 600;
const TIME_CONTROL = /^(\d+(?:\.\d+)?)\+(\d+(?:\.\d+)?)$/;

// "M+I": M minutes on each clock, I seconds added to the mover's clock each time the move
// passes. Answers { name, baseMs, incrementMs }, or null for anything else.
export function parseTimeControl(text) {
  const m = TIME_CONTROL.exec(text);
  if (!m) return null;
  const minutes = Number(m[1]), increment = Number(m[2]);
  if (!(minutes > 0 && minutes <= MAX_MINUTES && increment <= MAX_INCREMENT_SECONDS)) return null;
  return { name: text, baseMs: Math.round(minutes * 60000), incrementMs: Math.round(increment * 1000) };
}

function number(env, key, { min, max, integer }) {
  const text = (env[key] ?? '').trim() || DEFAULTS[key];
  const value = Number(text);
  if (!/^\d+(\.\d+)?$/.test(text) || !(value >= min && value <= max) || (integer && !Number.isInteger(value))) {
    throw new Error(`${key} must be ${integer ? 'a whole number' : 'a number'} from ${min} to ${max}: ${env[key]}`);
  }
  return value;
}

// Throws an Error whose message names the variable at fault.
export function readConfig(env = process.env) {
  const text = (env.CORVANTA_TIME_CONTROLS ?? '').trim() || DEFAULTS.CORVANTA_TIME_CONTROLS;
  const timeControls = [];
  for (const item of text.split(',').map((s) => s.trim())) {
    const tc = parseTimeControl(item);
    if (!tc) {
      throw new Error(`CORVANTA_TIME_CONTROLS is a comma-separated list of minutes+seconds such as 3+5 or 0.5+2 ` +
                      `(minutes above 0, at most ${MAX_MINUTES}; seconds at most ${MAX_INCREMENT_SECONDS}): "${item}" is not one`);
    }
    if (timeControls.some((t) => t.name === tc.name)) throw new Error(`CORVANTA_TIME_CONTROLS names ${tc.name} twice`);
    timeControls.push(tc);
  }
  return {
    timeControls,
    goalsToWin: number(env, 'CORVANTA_GOALS_TO_WIN', { min: 0, max: 99, integer: true }),
    firstTurnSeconds: number(env, 'CORVANTA_FIRST_TURN_SECONDS', { min: 0.1, max: 3600 }),
    holdSeconds: number(env, 'CORVANTA_HOLD_SECONDS', { min: 1, max: 255 }),
    joinsPerMinute: number(env, 'CORVANTA_JOINS_PER_MINUTE', { min: 1, max: 1e6, integer: true }),
    rematchSeconds: number(env, 'CORVANTA_REMATCH_SECONDS', { min: 1, max: 3600 }),
    challengeSeconds: number(env, 'CORVANTA_CHALLENGE_SECONDS', { min: 1, max: 3600 }),
    maxLines: number(env, 'CORVANTA_MAX_LINES', { min: 2, max: 1e6, integer: true }),
    maxUnsentBytes: 1024 * number(env, 'CORVANTA_MAX_UNSENT_KB', { min: 16, max: 1024 * 1024, integer: true }),
    connectionsPerAddress: number(env, 'CORVANTA_CONNECTIONS_PER_ADDRESS', { min: 1, max: 1e6, integer: true }),
    // Every connection is pinged this often, and dropped after two pings unanswered: what a
    // connection costs while nobody plays (the rooms themselves cost nothing then).
    pingSeconds: number(env, 'CORVANTA_PING_SECONDS', { min: 0.1, max: 3600 }),
    silentSeconds: number(env, 'CORVANTA_SILENT_SECONDS', { min: 0.1, max: 3600 }),
    answerSeconds: number(env, 'CORVANTA_ANSWER_SECONDS', { min: 0.1, max: 3600 }),
    onlineSeconds: number(env, 'CORVANTA_ONLINE_SECONDS', { min: 0.5, max: 3600 }),
  };
}

// What GET /api/config tells the page.
export function publicConfig(config) {
  return { timeControls: config.timeControls.map((t) => t.name), goalsToWin: config.goalsToWin,
           firstTurnSeconds: config.firstTurnSeconds, silentSeconds: config.silentSeconds,
           answerSeconds: config.answerSeconds };
}
