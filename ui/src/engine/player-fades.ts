// The volume around song changes as a pure machine: the phase the output volume is in, and what
// each event asks the player to do with it. The player owns the ramp and the skip timer; the skip
// timer lives exactly as long as the phase is "skipping".

/**
 * steady: the volume is at its target (or a volume change set it there).
 * ending: the ending song fades out toward its end.
 * skipping: Next faded the song out; the skip follows when the skip timer fires.
 * awaiting-sound: the output was faded down; the next song fades in once it sounds.
 */
export type FadePhase = 'steady' | 'ending' | 'skipping' | 'awaiting-sound';

/**
 * near-end: the song is within the fade length of its end.
 * next: Next was pressed while a fade is possible.
 * skip-due: the skip timer fired.
 * ended: the song ended.
 * new-song: a song is being loaded.
 * sounding: the output plays sound.
 * settle: a stop, pause, failure, seek or volume change; the volume goes to its target at once.
 */
export type FadeEvent = 'near-end' | 'next' | 'skip-due' | 'ended' | 'new-song' | 'sounding' | 'settle';

/**
 * fade-out: ramp to 0 over the time left. skip-fade: ramp to 0 over the short skip fade and arm
 * the skip timer. skip: skip to the next song now. fade-in: ramp to the target. restore: stop any
 * ramp and set the target volume.
 */
export type FadeEffect = 'none' | 'fade-out' | 'skip-fade' | 'skip' | 'fade-in' | 'restore';

export interface FadeStep {
  phase: FadePhase;
  effect: FadeEffect;
}

const stay = (phase: FadePhase): FadeStep => ({ phase, effect: 'none' });

export function fadeStep(phase: FadePhase, event: FadeEvent): FadeStep {
  if (event === 'settle') return { phase: 'steady', effect: 'restore' };
  switch (phase) {
    case 'steady':
      if (event === 'near-end') return { phase: 'ending', effect: 'fade-out' };
      if (event === 'next') return { phase: 'skipping', effect: 'skip-fade' };
      if (event === 'new-song') return { phase: 'steady', effect: 'restore' };
      return stay(phase);
    case 'ending':
      // Next during the end fade skips at once; the volume is already going down.
      if (event === 'next') return { phase: 'awaiting-sound', effect: 'skip' };
      if (event === 'ended' || event === 'new-song') return stay('awaiting-sound');
      return stay(phase);
    case 'skipping':
      if (event === 'skip-due') return { phase: 'awaiting-sound', effect: 'skip' };
      // The song ended, or a person chose another song, before the skip: the skip is dropped.
      if (event === 'ended' || event === 'new-song') return stay('awaiting-sound');
      return stay(phase);
    case 'awaiting-sound':
      if (event === 'sounding') return { phase: 'steady', effect: 'fade-in' };
      if (event === 'next') return { phase: 'awaiting-sound', effect: 'skip' };
      return stay(phase);
  }
}
