// Where the pages send usage reports and look for a newer version: the build settings
// LUMEIRA_CAPTURE_HOST, LUMEIRA_CAPTURE_KEY and LUMEIRA_SITE, written by tools/endpoints.js.in.
// The copy in the source tree holds their defaults; each build packs its own in its place.

/** The analytics service's capture origin. */
export const CAPTURE_HOST = 'https://eu.i.posthog.com';

/** The analytics project's public, write-only key; empty when the build has none. */
export const CAPTURE_KEY = '';

/** The product's web site. */
export const SITE = 'https://lumeira.app';
