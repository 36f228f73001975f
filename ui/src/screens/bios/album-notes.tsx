// Placeholder: replaced by the screen's real component.
import type { Album } from '../../engine/types';
export function AlbumNotes(_props: { album: Album }) { return null; }
