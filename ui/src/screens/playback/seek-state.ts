// The seek slider's rules: what it shows while a drag is on or a released seek settles, and when
// the released value gives way to the playback position again.

/** After a release the thumb holds its value until the position is this close… */
export const SEEK_SETTLE_SEC = 1;
/** …or this long has passed. */
export const SEEK_HOLD_MS = 1200;

/** A seek value on hold: while dragging `releasedAt` is null, after the release its time. */
export interface PendingSeek {
  value: number;
  releasedAt: number | null;
}

function knownDuration(duration: number): boolean {
  return Number.isFinite(duration) && duration > 0;
}

/** The slider's upper end: the duration, or 1 while it is unknown. */
export function seekMax(duration: number): number {
  return knownDuration(duration) ? duration : 1;
}

function heldOrPosition(pending: PendingSeek | null, position: number): number {
  return Math.max(0, pending ? pending.value : Number.isFinite(position) ? position : 0);
}

/** The value the slider shows: the pending value, else the position, never past the duration. */
export function seekValue(pending: PendingSeek | null, position: number, duration: number): number {
  return Math.min(heldOrPosition(pending, position), seekMax(duration));
}

/** The elapsed time shown beside the slider: as the slider, but counting on while the duration is unknown. */
export function elapsedSeconds(pending: PendingSeek | null, position: number, duration: number): number {
  return knownDuration(duration) ? seekValue(pending, position, duration) : heldOrPosition(pending, position);
}

/** True when a released seek may be dropped: the position arrived, or the hold ran out. */
export function seekSettled(pending: PendingSeek, position: number, now: number): boolean {
  if (pending.releasedAt === null) return false;
  return Math.abs(position - pending.value) < SEEK_SETTLE_SEC || now - pending.releasedAt >= SEEK_HOLD_MS;
}
