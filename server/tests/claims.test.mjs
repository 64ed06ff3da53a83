// Claims (one queue place, one open challenge, one process opening a match again) on a real
// redis-server and on one process's own presence: a refused claim changes nothing, only its
// holder renews or releases it, and a holder's claim can be taken over only from that holder.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { LocalPresence } from '@colyseus/core';
import { RedisPresence } from '@colyseus/redis-presence';
import { claim, holderOf, release, renew, takeOver } from '../src/claims.mjs';
import { startRedis, until } from './helpers.mjs';

let redis, presences;
before(async () => {
  redis = await startRedis();
  presences = { redis: new RedisPresence(redis.url), local: new LocalPresence() };
});
after(async () => {
  presences.redis.shutdown();
  await redis.stop();
});

for (const kind of ['redis', 'local']) {
  test(`${kind}: a refused claim leaves the expiry alone; renew and release by the holder only; takeover from a known holder`, async () => {
    const p = presences[kind];
    const ttl = () => (kind === 'redis' ? p.pub.ttl('corvanta:claim:resume:M1') : null);
    assert.equal(await claim(p, 'resume', 'M1', 2, 'proc-a'), true);
    const first = await ttl();
    // Refused, however often: the claim still runs out when its holder stops renewing it.
    for (let i = 0; i < 5; ++i) assert.equal(await claim(p, 'resume', 'M1', 100, 'proc-b'), false);
    if (kind === 'redis') assert.ok((await ttl()) <= first, `expiry ${await ttl()} after ${first}`);
    const holder = await holderOf(p, 'resume', 'M1');
    assert.equal(holder.owner, 'proc-a');
    assert.equal(await takeOver(p, 'resume', 'M1', 'proc-a/not-its-token', 2, 'proc-b'), false);
    assert.equal(await renew(p, 'resume', 'M1', 2), true);
    await until(async () => (await holderOf(p, 'resume', 'M1')) === null, 'the claim to run out', 5000);
    assert.equal(await renew(p, 'resume', 'M1', 2), false, 'a claim that ran out is not renewed');
    assert.equal(await claim(p, 'resume', 'M1', 30, 'proc-b'), true);
    const b = await holderOf(p, 'resume', 'M1');
    assert.equal(await takeOver(p, 'resume', 'M1', b.token, 30, 'proc-c'), true);
    assert.equal((await holderOf(p, 'resume', 'M1')).owner, 'proc-c');
    await release(p, 'resume', 'M1');
    assert.equal(await holderOf(p, 'resume', 'M1'), null);
    // Nobody else's claim is released.
    assert.equal(await claim(p, 'queued', 'x', 30), true);
    if (kind === 'redis') {
      await p.pub.set('corvanta:claim:queued:x', 'proc-z/other', 'EX', 30);
      await release(p, 'queued', 'x');
      assert.equal((await holderOf(p, 'queued', 'x')).owner, 'proc-z');
    }
  });
}
