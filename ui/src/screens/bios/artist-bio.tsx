// The biography card of the artist page, shown while the operator keeps artist biographies on.

import { Info } from 'lucide-react';
import { useConnection } from '../../hooks/context';
import type { Artist } from '../../engine/types';
import { ClampedText } from './clamped-text';
import { useBiography } from './use-biography';
import { usePreferences } from '../../hooks/use-preferences';
import './bios.css';

export function ArtistBio({ artist }: { artist: Pick<Artist, 'id' | 'name'> & Partial<Artist> }) {
  const { artistBios } = usePreferences();
  const { client } = useConnection();
  const biography = useBiography(artistBios ? client : null, artist.id);
  if (!biography) return null;
  if (biography.status === 'loading') {
    return <div className="glass bios-card bios-loading">Loading biography…</div>;
  }
  if (biography.text === '') return null;
  return (
    <section className="glass bios-card" aria-label={`About ${artist.name}`}>
      <Info className="bios-icon" aria-hidden="true" />
      <div className="bios-body">
        <ClampedText key={biography.text} text={biography.text} lines={4} />
      </div>
    </section>
  );
}
