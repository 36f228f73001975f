// A build step that lists the npm packages whose code or files end up in the bundle (scripts,
// styles, fonts), with their versions and licences, as bundled-packages.json beside the build.
// The Debian package's copyright file must name each of them; scripts/check-package compares.

import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Plugin } from 'vite';

export interface BundledPackage {
  name: string;
  version: string;
  license: string;
}

/** The package folder of a module path ("…/node_modules/@scope/name"), or undefined outside node_modules. */
export function packageFolder(path: string): string | undefined {
  const normalised = `/${path.replace(/^\0/, '').split('?')[0].replaceAll('\\', '/')}`;
  const marker = '/node_modules/';
  const at = normalised.lastIndexOf(marker);
  if (at === -1) return undefined;
  const parts = normalised.slice(at + marker.length).split('/');
  const name = parts[0].startsWith('@') ? parts.slice(0, 2).join('/') : parts[0];
  return normalised.slice(1, at + marker.length) + name;
}

function readPackage(folder: string): BundledPackage {
  const json = JSON.parse(readFileSync(resolve(folder, 'package.json'), 'utf8')) as Partial<BundledPackage>;
  return { name: json.name ?? folder, version: json.version ?? '', license: json.license ?? 'UNKNOWN' };
}

export function bundledPackages(fileName = 'bundled-packages.json'): Plugin {
  let root = process.cwd();
  return {
    name: 'jl-bundled-packages',
    apply: 'build',
    configResolved(config) {
      root = config.root;
    },
    generateBundle(_options, bundle) {
      const folders = new Set<string>();
      const add = (path: string) => {
        const folder = packageFolder(path);
        if (folder) folders.add(resolve(root, folder));
      };
      for (const output of Object.values(bundle)) {
        if (output.type === 'chunk') {
          for (const [id, module] of Object.entries(output.modules)) if (module.renderedLength > 0) add(id);
        } else {
          output.originalFileNames.forEach(add);
        }
      }
      const packages = [...folders].map(readPackage).sort((a, b) => a.name.localeCompare(b.name));
      this.emitFile({ type: 'asset', fileName, source: `${JSON.stringify(packages, null, 2)}\n` });
    },
  };
}
