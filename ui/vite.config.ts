/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { bundledPackages } from './bundled-packages';

const packageVersion = (JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string })
  .version;

// The shell serves the build from jivelantern://localhost/, so absolute paths from the root work.
// Its content security policy refuses inline scripts, and keeping every asset a file of its own
// lets the shell serve each with its content type.
export default defineConfig({
  base: '/',
  plugins: [react(), bundledPackages()],
  define: { __JL_BUILD_VERSION__: JSON.stringify(packageVersion) },
  build: {
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
  },
  test: {
    environment: 'happy-dom',
    include: ['test/**/*.test.{ts,tsx}'],
    // Screen tests render many updates; a busy machine must not turn them into time-outs.
    testTimeout: 20_000,
  },
});
