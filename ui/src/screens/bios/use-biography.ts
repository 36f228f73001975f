// An artist's biography as plain text, asked of the library client when the artist changes.

import { useEffect, useState } from 'react';
import type { LibraryClient } from '../../engine/sources/library';
import { plainText } from './plain-text';

export type Biography = { status: 'loading' } | { status: 'ready'; text: string };

/** Undefined when nothing is asked (no client or no artist id); an empty text when none came. */
export function useBiography(client: LibraryClient | null, artistId: string | undefined): Biography | undefined {
  const [answer, setAnswer] = useState<{ client: LibraryClient; artistId: string; text: string }>();
  useEffect(() => {
    if (!client || !artistId) return undefined;
    let current = true;
    const settle = (text: string) => {
      if (current) setAnswer({ client, artistId, text });
    };
    client.getArtistInfo(artistId).then(
      (info) => settle(plainText(info?.biography)),
      () => settle(''),
    );
    return () => {
      current = false;
    };
  }, [client, artistId]);
  if (!client || !artistId) return undefined;
  if (answer?.client !== client || answer.artistId !== artistId) return { status: 'loading' };
  return { status: 'ready', text: answer.text };
}
