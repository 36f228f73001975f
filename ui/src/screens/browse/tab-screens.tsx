// Placeholder: replaced by the screen's real component.
export function NewestScreen() { return null; }
export function ArtistsScreen() { return null; }
export function AlbumsScreen() { return null; }
export function GenresScreen() { return null; }
export function YearsScreen() { return null; }
export function RandomScreen() { return null; }
