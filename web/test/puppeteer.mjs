// puppeteer-core for the browser tests, from the folder that HISTVIEW_TEST_MODULES names:
// the tests' packages (web/test/package.json) are installed there by npm ci, never into the
// source tree.
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const modules = process.env.HISTVIEW_TEST_MODULES;
if (!modules) throw new Error('HISTVIEW_TEST_MODULES names no folder with the tests\' packages');
const { default: puppeteer } = await import(
  pathToFileURL(createRequire(join(resolve(modules), 'package.json')).resolve('puppeteer-core')));

export default puppeteer;
