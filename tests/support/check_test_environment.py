#!/usr/bin/env python3
"""Checks that every test CTest discovered in a test program carries every
entry of the test environment.

    check_test_environment.py CTEST BUILD_DIR "NAME=VALUE;NAME=VALUE"

Reads `ctest --show-only=json-v1` of the build tree; a discovered test is
one that runs its program with --gtest_filter.
"""
import json
import subprocess
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit('usage: check_test_environment.py CTEST BUILD_DIR "NAME=VALUE;..."')
    ctest, build, wanted = sys.argv[1], sys.argv[2], [e for e in sys.argv[3].split(';') if e]
    listing = subprocess.run([ctest, '--test-dir', build, '--show-only=json-v1'], check=True,
                             capture_output=True, text=True).stdout
    discovered = 0
    missing = []
    for test in json.loads(listing).get('tests', []):
        if not any(arg.startswith('--gtest_filter=') for arg in test.get('command', [])):
            continue
        discovered += 1
        environment = next((p['value'] for p in test.get('properties', []) if p['name'] == 'ENVIRONMENT'), [])
        lacking = [e for e in wanted if e not in environment]
        if lacking:
            missing.append(f"{test['name']}: lacks {', '.join(lacking)} (has {environment})")
    if not discovered:
        sys.exit('no discovered tests found: are the test programs built?')
    for line in missing[:20]:
        print(line)
    if missing:
        sys.exit(f'{len(missing)} of {discovered} discovered tests lack part of the test environment')
    print(f'all {discovered} discovered tests carry {wanted}')


if __name__ == '__main__':
    main()
