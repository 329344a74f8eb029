// The XML_OUTPUT_FILE document as CI systems read it: a run of the harness
// fixture with a case that prints and passes, one that prints and fails, one
// whose runner reports a failure and one that is ignored, read by two JUnit
// readers from npm. Each must see four tests with the right outcomes, names
// and failure messages.
//
// Usage: node readers_test.mjs HARNESS_FIXTURE
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { parse as junit2json } from 'junit2json';
import { parse as parseTestResults } from 'test-results-parser';

const fixture = process.argv[2];
assert.ok(fixture, 'usage: node readers_test.mjs HARNESS_FIXTURE');

const work = mkdtempSync(join(tmpdir(), 'junit-readers-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));
const document = join(work, 'run.xml');

// Only what the run needs: settings of the developer's shell stay out.
const run = spawnSync(
  fixture,
  ['--test-threads', '1', '--exact', 'tests::prints_then_passes', 'tests::prints_and_fails',
    'tests::fails_with_message', 'tests::ignored_with_message'],
  { env: { PATH: process.env.PATH, XML_OUTPUT_FILE: document }, encoding: 'utf8' });
assert.equal(run.status, 101, `the fixture run failed to fail:\n${run.stdout}${run.stderr}`);
const xml = readFileSync(document, 'utf8');

const failed = [
  {
    name: 'fails_with_message',
    message: 'the runner reported a failure',
  },
  {
    name: 'prints_and_fails',
    message: 'assertion failed: the check after printing',
    text: /^thread 'tests::prints_and_fails' failed at tests\/fixture\/harness_fixture\.cpp:\d+:\d+:\nassertion failed: the check after printing\n$/,
  },
];

function checkResultsParser() {
  const result = parseTestResults({ type: 'junit', files: [document] });
  // This reader's total leaves the skipped tests out: 4 tests, one skipped.
  assert.deepEqual(
    { total: result.total, passed: result.passed, failed: result.failed, skipped: result.skipped },
    { total: 3, passed: 1, failed: 2, skipped: 1 });
  assert.equal(result.suites.length, 1);
  assert.equal(result.suites[0].name, 'harness-fixture');
  const cases = Object.fromEntries(result.suites[0].cases.map((c) => [c.name, c]));
  assert.deepEqual(Object.keys(cases).sort(),
    ['fails_with_message', 'ignored_with_message', 'prints_and_fails', 'prints_then_passes']);
  assert.equal(cases.prints_then_passes.status, 'PASS');
  assert.equal(cases.ignored_with_message.status, 'SKIP');
  for (const { name, message } of failed) {
    assert.equal(cases[name].status, 'FAIL', name);
    assert.equal(cases[name].failure, message, name);
  }
  // A measured time, never the 0 of an unmeasured one.
  assert.ok(cases.prints_then_passes.duration > 0, 'prints_then_passes has a measured time');
  return result;
}

async function checkJunit2json() {
  const parsed = await junit2json(xml);
  assert.equal(parsed.name, 'harness-fixture');
  assert.deepEqual(
    { tests: parsed.tests, failures: parsed.failures, errors: parsed.errors, skipped: parsed.skipped },
    { tests: 4, failures: 2, errors: 0, skipped: 1 });
  assert.equal(parsed.testsuite.length, 1);
  const suite = parsed.testsuite[0];
  assert.equal(suite.name, 'harness-fixture');
  assert.equal(suite.tests, suite.testcase.length, 'the suite counts its entries');
  const cases = Object.fromEntries(suite.testcase.map((c) => [c.name, c]));
  assert.deepEqual(Object.keys(cases).sort(),
    ['fails_with_message', 'ignored_with_message', 'prints_and_fails', 'prints_then_passes']);
  for (const entry of suite.testcase)
    assert.equal(entry.classname, 'tests');
  assert.deepEqual(cases.ignored_with_message.skipped, [{ message: 'needs a slow disk' }]);
  assert.equal(cases.prints_then_passes.failure, undefined);
  for (const { name, message, text } of failed) {
    const [failure] = cases[name].failure;
    assert.equal(failure.message, message, name);
    assert.equal(failure.type, 'assert', name);
    if (text)
      assert.match(failure.inner, text, name);
    else
      assert.equal(failure.inner, message, name);
  }
  // What the case printed before its check failed.
  assert.deepEqual(cases.prints_and_fails['system-out'], [
    'printed to stdout\nprinted to stderr\n' + cases.prints_and_fails.failure[0].inner]);
  return parsed;
}

const results = checkResultsParser();
const converted = await checkJunit2json();
console.log(`test-results-parser: total=${results.total} passed=${results.passed} failed=${results.failed} ` +
  `skipped=${results.skipped}, ${results.suites[0].cases.length} cases listed`);
console.log(`junit2json: tests=${converted.tests} failures=${converted.failures} ` +
  `errors=${converted.errors} skipped=${converted.skipped}`);
