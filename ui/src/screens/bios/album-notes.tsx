// The encyclopaedia's note on an album, shown on the album page while the operator keeps these
// texts on (the same switch as artist biographies). Nothing shows until a note is found.

import { BookOpen } from 'lucide-react';
import type { Album } from '../../engine/types';
import { useAlbumNote } from './use-album-note';
import { usePreferences } from '../../components/page/use-preferences';
import './bios.css';

export function AlbumNotes({ album }: { album: Album }) {
  const { artistBios } = usePreferences();
  const note = useAlbumNote(artistBios ? album : undefined);
  if (!note) return null;
  return (
    <section className="glass bios-card" aria-label={`About ${album.name}`}>
      <BookOpen className="bios-icon" aria-hidden="true" />
      <div className="bios-body">
        <p className="bios-text">{note.text}</p>
      </div>
    </section>
  );
}
