// The agreement shown at first start and from the setup and settings screens. Its version is the
// gate's (a higher version asks everyone again).

export { AGREEMENT_VERSION } from '../../app/agreement';

export const AGREEMENT_TITLE = 'End User License Agreement';
export const AGREEMENT_DATE = '1 December 2026';

export interface AgreementSection {
  title: string;
  paragraphs: string[];
}

export const AGREEMENT_SECTIONS: readonly AgreementSection[] = [
  {
    title: 'Use at your own risk',
    paragraphs: [
      'JiveLantern is provided as it is, without any warranty. We do our best to make it reliable, but we cannot promise that it will work without interruption or errors on every machine.',
      'You are responsible for how and where you run it, including the volume in your room and any licences your venue needs to play music in public.',
    ],
  },
  {
    title: 'Your music stays yours',
    paragraphs: [
      'JiveLantern only reads your music. It never changes, moves, uploads or deletes your files. It keeps its own small settings and caches (such as saved album art) in its own data folder, which you may delete at any time.',
      'Guests who add songs from their phones only see what you chose to share, and only while they are on your network.',
    ],
  },
  {
    title: 'No data collected',
    paragraphs: [
      'JiveLantern has no accounts, no analytics and no tracking. Nothing about you, your guests or your listening is sent to us.',
      'It connects only to what you set up: your music server, radio stations and the station directory when you use the radio, the public encyclopaedia for artist notes when they are switched on, and a small version file to tell you about updates.',
    ],
  },
  {
    title: 'Licences of bundled software',
    paragraphs: [
      'JiveLantern is built on open-source software, including a web engine, an HTTP server and client, an audio tag reader, the React library, icon and font families. Each of them stays under its own licence, and their notices ship with the app.',
      'Nothing in this agreement limits the rights those licences give you.',
    ],
  },
];
