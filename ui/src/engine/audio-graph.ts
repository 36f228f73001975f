// The optional Web Audio graph behind the output element: a gain stage for even loudness, then
// an analyser for the visualizer's frequency data (element → gain → analyser → speakers). The
// element's own volume, which the fades move, acts before the graph, so fades and the gain stage
// multiply and the visualizer sees the level that is heard.
//
// Once an element feeds a media-element source node, its sound flows through that audio context
// for the element's whole life, and media that is not CORS-clean then plays as silence. So the
// player taps the element only when every source it will play is CORS-clean, the context is never
// closed, and the graph is built only once the context actually runs.

export interface AudioTap {
  /** True once the element has been handed to the graph (it stays so for the element's life). */
  readonly tapped: boolean;
  /** Routes the element through the gain stage and an analyser; null when the audio context does not run. */
  tap(): Promise<AnalyserNode | null>;
  /** The gain stage's linear factor; kept until the element is tapped, then applied at once. */
  setGain(factor: number): void;
}

const RESUME_WAIT_MS = 2000;

export function createAudioTap(
  element: HTMLMediaElement,
  makeContext: () => AudioContext = () => new AudioContext(),
): AudioTap {
  let context: AudioContext | undefined;
  let analyser: AnalyserNode | undefined;
  let gain: GainNode | undefined;
  let factor = 1;

  // A context that may not run (a refused autoplay policy never settles resume()) would silence
  // the element, so it is only connected after it is seen running.
  async function running(audio: AudioContext): Promise<boolean> {
    if (audio.state === 'running') return true;
    await Promise.race([
      audio.resume().catch(() => {}),
      new Promise((resolve) => globalThis.setTimeout(resolve, RESUME_WAIT_MS)),
    ]);
    return (audio.state as AudioContextState) === 'running';
  }

  return {
    get tapped() {
      return analyser !== undefined;
    },
    async tap() {
      if (analyser) return analyser;
      context ??= makeContext();
      const audio = context;
      if (!(await running(audio))) return null;
      if (analyser) return analyser;
      const stage = audio.createGain();
      stage.gain.value = factor;
      const node = audio.createAnalyser();
      audio.createMediaElementSource(element).connect(stage);
      stage.connect(node);
      node.connect(audio.destination);
      // The element now sounds only through this context: keep it running.
      audio.addEventListener('statechange', () => {
        if (audio.state === 'suspended') audio.resume().catch(() => {});
      });
      gain = stage;
      analyser = node;
      return node;
    },
    setGain(value: number) {
      factor = value;
      if (gain && context) gain.gain.setValueAtTime(value, context.currentTime);
    },
  };
}
