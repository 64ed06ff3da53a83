// The phone's aiming, measured (a benchmark, not a test): on a 390 x 844 page in headless
// Chromium, a simulated player picks a point the ball may go to, taps at it with a random error
// (normal, per axis, 5 CSS px unless AIM_ERROR_PX says otherwise, from a seeded generator), looks
// where the game's marker went, taps again while it is wrong, then presses Play. It counts the
// steps and kicks that went where the player aimed, and the aiming taps that played anything.
//
//   source scripts/node-env.sh && scripts/build-web.sh && node apps/corvanta-web/bench/aim-bench.mjs
//   (AIM_STEPS=300 AIM_SEED=1 AIM_ERROR_PX=5)
import { launchBrowser } from '../tests/browser.mjs';
import { webDir } from '../tests/browser.mjs';
import { serve } from '../serve.mjs';

const STEPS = Number(process.env.AIM_STEPS || 300);
const SEED = Number(process.env.AIM_SEED || 1);
const ERROR_PX = Number(process.env.AIM_ERROR_PX || 5);
const MAX_TAPS = 50;  // a player who needs more gives up on the point

// mulberry32, and normal numbers from it by Box-Muller.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const normal = () => Math.sqrt(-2 * Math.log(1 - next())) * Math.cos(2 * Math.PI * next());
  return { next, normal };
}

const site = await serve(webDir);
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true,
                                           isMobile: true, serviceWorkers: 'block' });
const page = await context.newPage();
await page.goto(site.url);
await page.evaluate(() => window.corvanta.ready);
const rng = generator(SEED);
const state = () => page.evaluate(() => window.corvanta.gameState());
const same = (a, b) => a[0] === b[0] && a[1] === b[1];
// Where picture pixel (x, y) lies on the page, in CSS pixels.
const pagePoint = (x, y) => page.evaluate(([x, y]) => {
  const r = document.getElementById('picture').getBoundingClientRect();
  return { x: r.left + (x + 0.5) * r.width / 641, y: r.top + (y + 0.5) * r.height / 481, scale: r.width / 641 };
}, [x, y]);

await page.getByRole('button', { name: '2 Player' }).tap();
let played = 0, right = 0, kicks = 0, aimTaps = 0, aimTapsThatPlayed = 0, firstTapRight = 0, gaveUp = 0, rallies = 0;
let spacing = 0;
const tapsPerStep = [];
while (played < STEPS) {
  const s = await state();
  if (!s.aiming) {
    // Between rallies a tap starts the next one: no aiming there.
    if (s.rallyOver) {
      const p = await pagePoint(320, 224);
      await page.touchscreen.tap(p.x, p.y);
      await page.waitForFunction(() => !window.corvanta.gameState().rallyOver);
      rallies += 1;
      continue;
    }
    throw new Error(`nothing to aim at: ${JSON.stringify(s)}`);
  }
  const goal = s.targets[Math.floor(rng.next() * s.targets.length)];
  let taps = 0;
  for (;;) {
    const p = await pagePoint(320 + goal[0], 224 + goal[1]);
    spacing = 16 * p.scale;
    const before = await state();
    await page.touchscreen.tap(p.x + ERROR_PX * rng.normal(), p.y + ERROR_PX * rng.normal());
    taps += 1;
    aimTaps += 1;
    const after = await state();
    if (!same(after.ball, before.ball) || after.limeGoals + after.aquaGoals !== before.limeGoals + before.aquaGoals) {
      aimTapsThatPlayed += 1;
    }
    if (same(after.marker, goal)) break;
    if (taps >= MAX_TAPS) break;
  }
  if (taps === 1) firstTapRight += 1;
  tapsPerStep.push(taps);
  const aimed = (await state()).marker;
  if (!same(aimed, goal)) gaveUp += 1;
  if (s.kick) kicks += 1;
  const goals = s.limeGoals + s.aquaGoals;
  await page.locator('#play-aimed').tap();
  await page.waitForFunction(([b, g]) => {
    const n = window.corvanta.gameState();
    return n.ball[0] !== b[0] || n.ball[1] !== b[1] || n.limeGoals + n.aquaGoals !== g;
  }, [s.ball, goals], { timeout: 10000 });
  const n = await state();
  // A goal leaves the ball where the rally ended; the marker was on the goal line.
  if (same(n.ball, goal) || (n.limeGoals + n.aquaGoals !== goals && same(aimed, goal))) right += 1;
  played += 1;
}
await browser.close();
site.server.close();

const mean = tapsPerStep.reduce((a, b) => a + b, 0) / tapsPerStep.length;
console.log(`aiming on a 390 x 844 page: lattice points ${spacing.toFixed(2)} CSS px apart, tap error ${ERROR_PX} px per axis, seed ${SEED}`);
console.log(`steps and kicks played          ${played} (${kicks} kicks, ${rallies} new rallies)`);
console.log(`went where the player aimed     ${right} (${(100 * right / played).toFixed(2)} %)`);
console.log(`aiming taps                     ${aimTaps} (${mean.toFixed(2)} a step; first tap right ${(100 * firstTapRight / played).toFixed(1)} %)`);
console.log(`aiming taps that played a step  ${aimTapsThatPlayed}`);
console.log(`points given up after ${MAX_TAPS} taps   ${gaveUp}`);
process.exit(right / played >= 0.99 && aimTapsThatPlayed === 0 ? 0 : 1);
