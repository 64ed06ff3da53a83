// What a host watches, in Prometheus's text format (prom-client): rooms and players of this
// process, inputs accepted, the store's latency and what was refused, by reason. The room and
// the store call the tiny functions below; main.mjs serves `text()` where the host keeps it
// private (CORVANTA_METRICS_PORT).
import client from 'prom-client';

const registry = new client.Registry();
client.collectDefaultMetrics({ register: registry, prefix: 'corvanta_' });

let sources = { rooms: () => 0, players: () => 0 };
// `rooms()` and `players()` are read at each scrape (main.mjs names Colyseus's counts).
export function countFrom(given) {
  sources = { ...sources, ...given };
}

new client.Gauge({ name: 'corvanta_rooms', help: 'Rooms open in this process', registers: [registry],
                   collect() { this.set(sources.rooms()); } });
new client.Gauge({ name: 'corvanta_players_connected', help: 'Clients connected to rooms of this process',
                   registers: [registry], collect() { this.set(sources.players()); } });
const inputs = new client.Counter({ name: 'corvanta_inputs_total', help: 'Inputs accepted by match rooms',
                                    registers: [registry] });
const latency = new client.Histogram({
  name: 'corvanta_store_latency_seconds', help: 'Time of the store\'s writes and reads',
  buckets: [0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5], registers: [registry],
});
const refusals = new client.Counter({ name: 'corvanta_refusals_total', help: 'Requests and messages refused, by reason',
                                      labelNames: ['reason'], registers: [registry] });

// Reasons are the server's own words, but a label's values must stay few: anything else is
// "other", and at most MAX_REASONS are kept.
const MAX_REASONS = 40;
const reasons = new Set();
function reasonLabel(reason) {
  const r = String(reason).toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 40) || 'other';
  if (reasons.has(r)) return r;
  if (reasons.size >= MAX_REASONS) return 'other';
  reasons.add(r);
  return r;
}

export const input = () => inputs.inc();
export const storeLatency = (ms) => latency.observe(ms / 1000);
export const refused = (reason) => refusals.labels(reasonLabel(reason)).inc();
// Times `promise` (a store call) into the latency histogram and answers it.
export async function timed(promise) {
  const t = performance.now();
  try {
    return await promise;
  } finally {
    storeLatency(performance.now() - t);
  }
}

// `f` (a store call) with each call timed into the latency histogram; a call that throws answers a
// rejected promise, as an async call would.
export const timedCall = (f) => async (...args) => {
  const t = performance.now();
  try {
    return await f(...args);
  } finally {
    storeLatency(performance.now() - t);
  }
};

export const contentType = registry.contentType;
export const text = () => registry.metrics();
