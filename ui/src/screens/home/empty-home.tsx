// What the home screen says before there is anything to show on it.

import { Disc3 } from 'lucide-react';

const PLACEHOLDERS = [
  ['Featured artists from your library will appear here', 'An artist of the day, with a photo and a short bio'],
  ['Featured albums from your library will appear here', 'A spotlight album with a pick of the day'],
  ['Your most-played albums will appear here', 'The things you keep coming back to'],
  ['Your recently played albums will appear here', 'A quick pick-up where you left off'],
] as const;

export function EmptyHome() {
  return (
    <section className="glass home-empty">
      <Disc3 className="home-empty-icon" aria-hidden="true" />
      <h2 className="home-empty-heading">Your music will appear here</h2>
      <p className="home-empty-text">
        JiveLantern fills this home screen in as soon as it finds your library. Add a server or a local music folder
        to get started. The shelves below light up as you collect and play music.
      </p>
      <ul className="home-empty-tiles">
        {PLACEHOLDERS.map(([title, subtitle]) => (
          <li key={title} className="home-empty-tile">
            <span className="home-empty-tile-title">{title}</span>
            <span className="home-empty-tile-subtitle">{subtitle}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
