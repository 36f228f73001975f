// The link to the native shell: the globals its bootstrap script sets before any page script,
// and the command bridge (a WebKit script message handler that answers with a promise).

export interface QueueInfo {
  baseUrl: string;
  urls: string[];
}

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __JL_NATIVE__?: boolean;
    __JL_LOCAL_BASE__?: string;
    __JL_QUEUE_INFO__?: QueueInfo;
    __JL_FRAME_STATS__?: boolean;
    __JL_AUDIO_LEVELS__?: boolean;
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  }
}

const HANDLER_NAME = 'jivelantern';

function messageHandler(): MessageHandler | undefined {
  if (window.__JL_NATIVE__ !== true) return undefined;
  const handler = window.webkit?.messageHandlers?.[HANDLER_NAME];
  return typeof handler?.postMessage === 'function' ? handler : undefined;
}

/** True inside the desktop shell, where native commands can be called. */
export function isNative(): boolean {
  return messageHandler() !== undefined;
}

/** Calls a native command; rejects with the shell's error text, or outside the shell. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = messageHandler();
  if (!handler) throw new Error(`native command ${command} is not available outside the shell`);
  return (await handler.postMessage({ command, args })) as T;
}

/** The shell's commands as the engine objects use them (replaced by fakes in tests). */
export interface NativeBridge {
  isNative(): boolean;
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
}

/** The bridge of this page. */
export const pageBridge: NativeBridge = { isNative, invoke };

/** The local library server's base address ("" when it is not running or outside the shell). */
export function localBase(): string {
  const base = window.__JL_LOCAL_BASE__;
  return typeof base === 'string' ? base : '';
}

/** The guest queue server's addresses (empty when it is not running or outside the shell). */
export function queueInfo(): QueueInfo {
  const info = window.__JL_QUEUE_INFO__;
  return {
    baseUrl: typeof info?.baseUrl === 'string' ? info.baseUrl : '',
    urls: Array.isArray(info?.urls) ? info.urls.filter((url) => typeof url === 'string') : [],
  };
}

/** The shell asked for frame statistics on the console (a benchmark is running). */
export function frameStatsRequested(): boolean {
  return window.__JL_FRAME_STATS__ === true;
}

/** The shell asked for the audio level on the console (a window test is listening). */
export function audioLevelsRequested(): boolean {
  return window.__JL_AUDIO_LEVELS__ === true;
}
