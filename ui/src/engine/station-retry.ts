// Re-connecting a station as a pure machine. A station that errs or whose stream ends is
// re-connected a few times with a growing delay, then its trouble is shown. The count of attempts
// starts again only once the station has played steadily for a while, so a stream that keeps
// ending right after it starts cannot reconnect in a tight loop.

export const RADIO_UNSUPPORTED = 'This station refused the connection or the stream format is unsupported.';
export const RADIO_UNREACHABLE = 'Could not connect to this station. Check your internet connection.';
export const STATION_UNAVAILABLE = 'Station unavailable. Its stream keeps ending.';

export const STATION_RETRIES = 3;
export const STATION_RETRY_STEP_MS = 500;
export const STATION_STEADY_MS = 30000;

export interface StationRetry {
  attempts: number;
  /** When the station last started to sound (ms), if it did since it was chosen. */
  soundingSince: number | undefined;
}

/** unsupported: media error "source not supported". error: any other media error. ended: the stream ended. */
export type StationTrouble = 'unsupported' | 'error' | 'ended';

export type StationAction = { kind: 'reconnect'; inMs: number } | { kind: 'give-up'; message: string };

export const FRESH_STATION: StationRetry = Object.freeze({ attempts: 0, soundingSince: undefined });

export function stationSounding(state: StationRetry, now: number): StationRetry {
  return { ...state, soundingSince: now };
}

export function stationTrouble(
  state: StationRetry,
  trouble: StationTrouble,
  now: number,
): { state: StationRetry; action: StationAction } {
  const steady = state.soundingSince !== undefined && now - state.soundingSince >= STATION_STEADY_MS;
  const attempts = steady ? 0 : state.attempts;
  if (trouble !== 'unsupported' && attempts < STATION_RETRIES) {
    return {
      state: { attempts: attempts + 1, soundingSince: undefined },
      action: { kind: 'reconnect', inMs: STATION_RETRY_STEP_MS * (attempts + 1) },
    };
  }
  const message = trouble === 'unsupported' ? RADIO_UNSUPPORTED : trouble === 'ended' ? STATION_UNAVAILABLE : RADIO_UNREACHABLE;
  return { state: FRESH_STATION, action: { kind: 'give-up', message } };
}
