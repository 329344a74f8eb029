// Runs readers_test.mjs when the JUnit readers are installed, and otherwise
// fails with the command that installs them, instead of a module error.
import { existsSync } from 'node:fs';

const here = new URL('.', import.meta.url);
if (!existsSync(new URL('node_modules/.package-lock.json', here))) {
  console.error('the JUnit readers of tests/junit-readers are not installed: ' +
    'run `scripts/install-deps test` (npm ci, from npm)');
  process.exit(1);
}
await import(new URL('readers_test.mjs', here));
