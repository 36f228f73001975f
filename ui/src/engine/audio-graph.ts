// The optional Web Audio graph behind the output element, for the visualizer's frequency data.
//
// Once an element feeds a media-element source node, its sound flows through that audio context
// for the element's whole life, and media that is not CORS-clean then plays as silence. So the
// player taps the element only when every source it will play is CORS-clean, the context is never
// closed, and the graph is built only once the context actually runs.

export interface AudioTap {
  /** True once the element has been handed to the graph (it stays so for the element's life). */
  readonly tapped: boolean;
  /** Routes the element through an analyser; null when the audio context does not run. */
  tap(): Promise<AnalyserNode | null>;
}

const RESUME_WAIT_MS = 2000;

export function createAudioTap(
  element: HTMLMediaElement,
  makeContext: () => AudioContext = () => new AudioContext(),
): AudioTap {
  let context: AudioContext | undefined;
  let analyser: AnalyserNode | undefined;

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
      const node = audio.createAnalyser();
      audio.createMediaElementSource(element).connect(node);
      node.connect(audio.destination);
      // The element now sounds only through this context: keep it running.
      audio.addEventListener('statechange', () => {
        if (audio.state === 'suspended') audio.resume().catch(() => {});
      });
      analyser = node;
      return node;
    },
  };
}
