import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { createSaveQueue } from "./save-queue";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function recorder() {
  const saved: { value: number; at: number }[] = [];
  let inFlight = 0;
  let most = 0;
  const save = async (value: number) => {
    inFlight += 1;
    most = Math.max(most, inFlight);
    await new Promise((r) => setTimeout(r, 40));
    saved.push({ value, at: Date.now() });
    inFlight -= 1;
  };
  return { saved, save, most: () => most };
}

test("flush writes the pending state without the pause, never two saves at once", async () => {
  const r = recorder();
  const q = createSaveQueue(r.save);
  const start = Date.now();
  void q.enqueueSave(1);
  await vi.advanceTimersByTimeAsync(10);
  void q.enqueueSave(2);
  const flushed = q.flush();
  await vi.advanceTimersByTimeAsync(100);
  await flushed;
  expect(r.saved.map((s) => [s.value, s.at - start])).toEqual([
    [1, 40],
    [2, 80],
  ]);
  expect(r.most()).toBe(1);
  expect(q.running).toBe(false);
});

test("after a flush the pause between saves applies again", async () => {
  const r = recorder();
  const q = createSaveQueue(r.save);
  void q.enqueueSave(1);
  const flushed = q.flush();
  await vi.advanceTimersByTimeAsync(100);
  await flushed;
  const start = Date.now();
  void q.enqueueSave(2);
  await vi.advanceTimersByTimeAsync(10);
  void q.enqueueSave(3);
  await vi.advanceTimersByTimeAsync(400);
  expect(r.saved.slice(1).map((s) => [s.value, s.at - start])).toEqual([
    [2, 40],
    [3, 330],
  ]);
});

test("a failing save ends the loop; the pending state waits for the next change", async () => {
  let fail = true;
  const saved: number[] = [];
  const q = createSaveQueue(async (v: number) => {
    await new Promise((r) => setTimeout(r, 10));
    if (fail) throw new Error("disk full");
    saved.push(v);
  });
  const first = q.enqueueSave(1);
  void q.enqueueSave(2);
  const failed = expect(first).rejects.toThrow("disk full");
  await vi.advanceTimersByTimeAsync(20);
  await failed;
  expect(q.running).toBe(false);
  fail = false;
  void q.enqueueSave(3);
  await vi.advanceTimersByTimeAsync(300);
  expect(saved).toEqual([3]);
});

test("a flush after a failed save writes the state that save left pending", async () => {
  let fail = true;
  const saved: number[] = [];
  const q = createSaveQueue(async (v: number) => {
    await new Promise((r) => setTimeout(r, 10));
    if (fail) throw new Error("disk full");
    saved.push(v);
  });
  const failed = expect(q.enqueueSave(1)).rejects.toThrow("disk full");
  await vi.advanceTimersByTimeAsync(5);
  void q.enqueueSave(2);
  await vi.advanceTimersByTimeAsync(20);
  await failed;
  fail = false;
  const flushed = q.flush();
  await vi.advanceTimersByTimeAsync(20);
  await flushed;
  expect(saved).toEqual([2]);
  expect(q.running).toBe(false);
  // Nothing pending: nothing to write.
  await q.flush();
  expect(saved).toEqual([2]);
});

test("each save waits for the settle step and writes what is pending then; a flush does not wait for it", async () => {
  const r = recorder();
  const settles: (() => void)[] = [];
  const settle = () => new Promise<void>((done) => settles.push(done));
  const q = createSaveQueue(r.save, undefined, undefined, settle);
  void q.enqueueSave(1);
  await vi.advanceTimersByTimeAsync(100);
  expect(r.saved).toEqual([]);
  // A change while the frame is still coming replaces the pending state.
  void q.enqueueSave(2);
  settles.shift()!();
  await vi.advanceTimersByTimeAsync(40);
  expect(r.saved.map((s) => s.value)).toEqual([2]);
  void q.enqueueSave(3);
  await vi.advanceTimersByTimeAsync(1000);
  // After the pause the next save waits for the settle step again.
  expect(r.saved.map((s) => s.value)).toEqual([2]);
  expect(settles).toHaveLength(1);
  // The page going away writes at once, the settle step left waiting.
  const flushed = q.flush();
  await vi.advanceTimersByTimeAsync(40);
  await flushed;
  expect(r.saved.map((s) => s.value)).toEqual([2, 3]);
  expect(q.running).toBe(false);
});
