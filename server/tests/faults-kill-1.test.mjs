// kill -9 of the room's process at a seeded schedule of moments of two rated matches, the end
// included (kill-schedule.mjs); the schedules of the two files differ.
import { killSchedule } from './kill-schedule.mjs';

killSchedule(24, 2);
